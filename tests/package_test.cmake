# Installs the build into a fresh tree, builds a separate project against it with
# find_package, runs that project and checks what it printed.
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... [-DCONSUMER_COMPILER=... ]
#       [-DCONSUMER_FLAGS=...] -DINSTALL_PREFIX=... -DINSTALL_BINDIR=... -DINSTALL_LIBDIR=...
#       -DINSTALL_INCLUDEDIR=... -DINSTALL_MANDIR=... -P package_test.cmake
# The consumer is built with the same compiler and flags (a sanitizer build's, say). The files
# are looked for in the build's own install directories.
file(REMOVE_RECURSE ${WORK_DIR})
set(tree ${WORK_DIR}/prefix)

include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

install_into(${BUILD_DIR} ${tree})
installed_dir(bindir BINDIR ${tree})
installed_dir(includedir INCLUDEDIR ${tree})
installed_dir(mandir MANDIR ${tree})
foreach(file ${bindir}/bubble-sort ${includedir}/bubble_sort.h ${mandir}/man1/bubble-sort.1)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

if(install_dirs_absolute)
    # Installed by DESTDIR, the package names the directories that it is not in (install_into).
    expect_package_names(${tree})
else()
    find_package_consumer(${tree}
        "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}")
endif()
