# Builds tests/parent, which takes this project in with add_subdirectory, and checks that the
# subproject keeps out of the parent's way: its tests and packaging stay out, its internal
# headers are not visible, and the parent, with no build type, installs a working CMake package.
# cmake -DSOURCE_DIR=... -DWORK_DIR=... [-DCONSUMER_COMPILER=...] -P subproject_test.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/parent)
set(prefix ${WORK_DIR}/prefix)

include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/parent -B ${build}
    -DBUBBLE_SORT_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_CXX_COMPILER=${CONSUMER_COMPILER})
run(${CMAKE_COMMAND} --build ${build})

run(${CMAKE_CTEST_COMMAND} --test-dir ${build} -N)
if(NOT output MATCHES "Total Tests: 1\n")
    message(FATAL_ERROR "the parent's ctest holds more than its own test:\n${output}")
endif()
if(EXISTS ${build}/CPackConfig.cmake)
    message(FATAL_ERROR "the subproject set up CPack for the parent")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target peek
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(status EQUAL 0)
    message(FATAL_ERROR "the parent could include the sort's internal header console.h")
endif()

run(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK_DIR}/consumer
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CONSUMER_COMPILER})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer)
if(NOT output STREQUAL "aberz\n")
    message(FATAL_ERROR "the consumer of the parent's install printed '${output}'")
endif()
