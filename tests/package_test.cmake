# Installs the build into a fresh prefix, builds a separate project against it with
# find_package, runs that project and checks what it printed.
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... [-DCONSUMER_COMPILER=... ]
#       [-DCONSUMER_FLAGS=...] -P package_test.cmake
# The consumer is built with the same compiler and flags (a sanitizer build's, say).
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file bin/bubble-sort include/bubble_sort.h share/man/man1/bubble-sort.1)
    if(NOT EXISTS ${prefix}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

find_package_consumer(${prefix}
    "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}")
