# Builds the project apart, as another builder would, installs it in parts and builds separate
# projects against what was installed.
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DKIND=shared|absolute -DVERSION=... [-DCONSUMER_COMPILER=...]
#       -DINSTALL_PREFIX=... -DINSTALL_BINDIR=... -DINSTALL_LIBDIR=... -DINSTALL_INCLUDEDIR=...
#       -DINSTALL_MANDIR=... -P install_test.cmake
#   shared    a shared sort: the program and the library, then the library and the
#             development part, each installed alone into a prefix of its own, in the install
#             directories of the build that runs the test;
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

# install_parts(TREE COMPONENT...): installs those components alone into TREE (install_into);
# the files it put there, with their full paths, are left in ${installed}, and where each install
# directory went in ${BINDIR}, ${LIBDIR}, ${INCLUDEDIR} and ${MANDIR}.
function(install_parts tree)
    foreach(component ${ARGN})
        install_into(${build} ${tree} --component ${component})
    endforeach()
    file(GLOB_RECURSE files LIST_DIRECTORIES false ${tree}/*)
    set(installed "${files}" PARENT_SCOPE)
    foreach(name ${install_dir_names})
        installed_dir(dir ${name} ${tree})
        set(${name} ${dir} PARENT_SCOPE)
    endforeach()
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

# pkg_config_consumer(PC_DIR [SYSROOT]): builds and runs a program with the flags that pkg-config
# gives from PC_DIR; with SYSROOT, the directories that the file names lie under SYSROOT, as
# after an install by DESTDIR.
function(pkg_config_consumer pc_dir)
    find_program(PKG_CONFIG pkg-config REQUIRED)
    set(ENV{PKG_CONFIG_PATH} ${pc_dir})
    if(ARGC GREATER 1)
        set(ENV{PKG_CONFIG_SYSROOT_DIR} ${ARGV1})
        # Under the sysroot, /usr/include is no longer the compiler's own: keep it.
        set(ENV{PKG_CONFIG_ALLOW_SYSTEM_CFLAGS} 1)
        set(ENV{PKG_CONFIG_ALLOW_SYSTEM_LIBS} 1)
    endif()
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
    install_dir_options(layout)
    configure_and_build(-DBUILD_SHARED_LIBS=ON ${layout})

    install_parts(${WORK_DIR}/program program library)
    set(so ${LIBDIR}/libbubble_sort.so)
    expect_installed(${BINDIR}/bubble-sort ${so}.1 ${so}.${VERSION} ${MANDIR}/man1/bubble-sort.1)
    expect_not_installed(${so} ${INCLUDEDIR}/bubble_sort.h)
    # Relative directories: the program finds its library beside it, wherever the prefix is.
    # Absolute ones: it looks where they name, which is not where DESTDIR put it.
    set(library_path "")
    if(install_dirs_absolute)
        set(library_path LD_LIBRARY_PATH=${LIBDIR})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${library_path}
            sh -c "printf 'Zebra\\nn\\n' | '${BINDIR}/bubble-sort'"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0 OR NOT output MATCHES "riordinato = : aberz")
        message(FATAL_ERROR "the installed program did not run on its library:\n${output}")
    endif()

    install_parts(${WORK_DIR}/development library development)
    set(so ${LIBDIR}/libbubble_sort.so)
    expect_installed(${so} ${so}.1 ${INCLUDEDIR}/bubble_sort.h ${LIBDIR}/pkgconfig/bubble-sort.pc
        ${LIBDIR}/cmake/BubbleSort/BubbleSortConfig.cmake)
    expect_not_installed(${BINDIR}/bubble-sort)
    if(install_dirs_absolute)
        # The CMake package names the absolute directories, where DESTDIR's tree is not: a
        # consumer cannot be built against it here, but pkg-config's can, through its sysroot.
        expect_package_names(${WORK_DIR}/development)
        pkg_config_consumer(${LIBDIR}/pkgconfig ${WORK_DIR}/development)
    else()
        # A project that keeps to C++98: the sort's header must not ask for more.
        find_package_consumer(${WORK_DIR}/development -DCONSUMER_CXX98=ON)
        pkg_config_consumer(${LIBDIR}/pkgconfig)
    endif()
elseif(KIND STREQUAL "absolute")
    # Absolute directories of the test's own, in its own tree in the build: an install never
    # writes outside it. They lie under the configured prefix, so that CMake takes the header's
    # directory even where the build tree lies in the sources (which it refuses otherwise); the
    # install itself goes to another prefix, which they ignore. The build's own directories for
    # the program and the manual page are kept, moved into the tree where they are absolute.
    set(abs ${WORK_DIR}/absolute)
    set(layout -DCMAKE_INSTALL_PREFIX=${abs} -DCMAKE_INSTALL_LIBDIR=${abs}/lib64
        -DCMAKE_INSTALL_INCLUDEDIR=${abs}/include)
    foreach(name BINDIR MANDIR)
        set(dir ${INSTALL_${name}})
        if(IS_ABSOLUTE "${dir}")
            set(dir ${abs}${dir})
        endif()
        list(APPEND layout -DCMAKE_INSTALL_${name}=${dir})
    endforeach()
    configure_and_build(${layout})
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
else()
    message(FATAL_ERROR "KIND must be shared or absolute")
endif()
