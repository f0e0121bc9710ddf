# Builds the project apart, as another builder would, installs it in parts and builds separate
# projects against what was installed.
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DKIND=shared|absolute -DVERSION=... [-DCONSUMER_COMPILER=...]
#       -P install_test.cmake
#   shared    a shared sort: the program and the library, then the library and the
#             development part, each installed alone into a prefix of its own;
#   absolute  absolute install directories, recorded in the install manifest, with a
#             pkg-config file that a compiler can use.
cmake_policy(SET CMP0057 NEW) # if(IN_LIST)
file(REMOVE_RECURSE ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)
set(build ${WORK_DIR}/build)

function(configure_and_build)
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -DCMAKE_BUILD_TYPE=Release
        -DBUBBLE_SORT_BUILD_TESTS=OFF -DCMAKE_CXX_COMPILER=${CONSUMER_COMPILER} ${ARGN})
    run(${CMAKE_COMMAND} --build ${build} -j 2)
endfunction()

# install_parts(PREFIX COMPONENT...): installs those components alone; the files it put there,
# relative to PREFIX, are left in ${installed}.
function(install_parts prefix)
    foreach(component ${ARGN})
        run(${CMAKE_COMMAND} --install ${build} --prefix ${prefix} --component ${component})
    endforeach()
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
    set(installed "${files}" PARENT_SCOPE)
endfunction()

function(expect_installed)
    foreach(file ${ARGN})
        if(NOT file IN_LIST installed)
            message(FATAL_ERROR "not installed: ${file}\ninstalled: ${installed}")
        endif()
    endforeach()
endfunction()

function(expect_not_installed)
    foreach(file ${ARGN})
        if(file IN_LIST installed)
            message(FATAL_ERROR "installed where it does not belong: ${file}")
        endif()
    endforeach()
endfunction()

function(pkg_config_consumer pc_dir)
    find_program(PKG_CONFIG pkg-config REQUIRED)
    set(ENV{PKG_CONFIG_PATH} ${pc_dir})
    run(${PKG_CONFIG} --cflags --libs bubble-sort)
    string(STRIP "${output}" flags)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    run(${CONSUMER_COMPILER} -o ${WORK_DIR}/pkg-config-consumer
        ${SOURCE_DIR}/tests/consumer/main.cpp ${flags})
    run(${PKG_CONFIG} --variable=libdir bubble-sort)
    string(STRIP "${output}" libdir)
    # A shared sort is found where pkg-config says it is, as a user's LD_LIBRARY_PATH would.
    run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK_DIR}/pkg-config-consumer)
    if(NOT output STREQUAL "aberz\n")
        message(FATAL_ERROR "the pkg-config consumer printed '${output}'")
    endif()
endfunction()

if(KIND STREQUAL "shared")
    configure_and_build(-DBUILD_SHARED_LIBS=ON)
    set(so lib/libbubble_sort.so)

    install_parts(${WORK_DIR}/program program library)
    expect_installed(bin/bubble-sort ${so}.1 ${so}.${VERSION})
    expect_not_installed(${so} include/bubble_sort.h)
    execute_process(COMMAND sh -c "printf 'Zebra\\nn\\n' | '${WORK_DIR}/program/bin/bubble-sort'"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0 OR NOT output MATCHES "riordinato = : aberz")
        message(FATAL_ERROR "the installed program did not run on its library:\n${output}")
    endif()

    install_parts(${WORK_DIR}/development library development)
    expect_installed(${so} ${so}.1 include/bubble_sort.h lib/pkgconfig/bubble-sort.pc
        lib/cmake/BubbleSort/BubbleSortConfig.cmake)
    expect_not_installed(bin/bubble-sort)
    # A project that keeps to C++98: the sort's header must not ask for more.
    find_package_consumer(${WORK_DIR}/development -DCONSUMER_CXX98=ON)
    pkg_config_consumer(${WORK_DIR}/development/lib/pkgconfig)
elseif(KIND STREQUAL "absolute")
    # Outside the source tree, which may hold the build tree: an installed header under the
    # sources is refused.
    string(MD5 tree "${WORK_DIR}")
    set(abs /tmp/bubble-sort-absolute-${tree})
    file(REMOVE_RECURSE ${abs})
    configure_and_build(-DCMAKE_INSTALL_LIBDIR=${abs}/lib64
        -DCMAKE_INSTALL_INCLUDEDIR=${abs}/include)
    run(${CMAKE_COMMAND} --install ${build} --prefix ${WORK_DIR}/prefix)
    file(STRINGS ${build}/install_manifest.txt manifest)
    foreach(file ${abs}/lib64/pkgconfig/bubble-sort.pc ${abs}/lib64/libbubble_sort.a
            ${abs}/include/bubble_sort.h)
        if(NOT file IN_LIST manifest)
            message(FATAL_ERROR "the install manifest misses ${file}:\n${manifest}")
        endif()
    endforeach()
    file(READ ${abs}/lib64/pkgconfig/bubble-sort.pc pc)
    if(NOT pc MATCHES "\nlibdir=${abs}/lib64\nincludedir=${abs}/include\n")
        message(FATAL_ERROR "the pkg-config file names the wrong directories:\n${pc}")
    endif()
    pkg_config_consumer(${abs}/lib64/pkgconfig)
    find_package_consumer(${abs}/lib64/cmake -DCONSUMER_CXX98=ON)
    # What the manifest records is all there is: removing it leaves nothing behind.
    file(REMOVE ${manifest})
    file(GLOB_RECURSE left LIST_DIRECTORIES false ${abs}/* ${WORK_DIR}/prefix/*)
    if(left)
        message(FATAL_ERROR "the install manifest missed: ${left}")
    endif()
    file(REMOVE_RECURSE ${abs})
else()
    message(FATAL_ERROR "KIND must be shared or absolute")
endif()
