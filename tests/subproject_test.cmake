# Builds tests/parent, which takes this project in with add_subdirectory, and checks that the
# subproject keeps out of the parent's way: its tests and packaging stay out, its internal
# headers are not visible, and the parent's install holds nothing of it unless the parent asks
# with BUBBLE_SORT_INSTALL, when it holds a working CMake package.
# cmake -DSOURCE_DIR=... -DWORK_DIR=... [-DCONSUMER_COMPILER=...] -DINSTALL_PREFIX=...
#       -DINSTALL_BINDIR=... -DINSTALL_LIBDIR=... -DINSTALL_INCLUDEDIR=... -DINSTALL_MANDIR=...
#       -P subproject_test.cmake
# The parent lays out its install as the build that runs the test does.
cmake_policy(SET CMP0057 NEW) # if(IN_LIST)
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

# parent(NAME [cmake options]): configures and builds the parent in WORK_DIR/NAME, installs it
# into WORK_DIR/NAME-prefix (install_into) and leaves the installed files, with their full
# paths, in ${installed}.
install_dir_options(layout)
function(parent name)
    set(build ${WORK_DIR}/${name})
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/parent -B ${build} ${ARGN} ${layout}
        -DBUBBLE_SORT_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_CXX_COMPILER=${CONSUMER_COMPILER})
    run(${CMAKE_COMMAND} --build ${build})
    install_into(${build} ${WORK_DIR}/${name}-prefix)
    file(GLOB_RECURSE files ${WORK_DIR}/${name}-prefix/*)
    list(SORT files)
    set(installed "${files}" PARENT_SCOPE)
endfunction()

parent(quiet)
set(build ${WORK_DIR}/quiet)
run(${CMAKE_CTEST_COMMAND} --test-dir ${build} -N)
if(NOT output MATCHES "Total Tests: 1\n")
    message(FATAL_ERROR "the parent's ctest holds more than its own test:\n${output}")
endif()
if(EXISTS ${build}/CPackConfig.cmake)
    message(FATAL_ERROR "the subproject set up CPack for the parent")
endif()
installed_dir(bindir BINDIR ${WORK_DIR}/quiet-prefix)
if(NOT installed STREQUAL "${bindir}/app")
    message(FATAL_ERROR "the parent's install took more than its own program: ${installed}")
endif()

# The internal header must be out of reach, and that must be why the build fails.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target peek
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
    message(FATAL_ERROR "the parent could include the sort's internal header console.h")
endif()
if(NOT output MATCHES "console\\.h")
    message(FATAL_ERROR "peek failed for another reason than console.h:\n${output}")
endif()

parent(installing -DBUBBLE_SORT_INSTALL=ON)
set(tree ${WORK_DIR}/installing-prefix)
installed_dir(bindir BINDIR ${tree})
installed_dir(includedir INCLUDEDIR ${tree})
installed_dir(libdir LIBDIR ${tree})
installed_dir(mandir MANDIR ${tree})
foreach(file ${bindir}/bubble-sort ${includedir}/bubble_sort.h ${mandir}/man1/bubble-sort.1
        ${libdir}/pkgconfig/bubble-sort.pc ${libdir}/cmake/BubbleSort/BubbleSortConfig.cmake)
    if(NOT file IN_LIST installed)
        message(FATAL_ERROR "the parent asked for the install but got no ${file}: ${installed}")
    endif()
endforeach()
if(install_dirs_absolute)
    expect_package_names(${tree})
else()
    find_package_consumer(${tree})
endif()
