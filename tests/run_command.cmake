# run(COMMAND ...): runs a command that must succeed; its output is left in ${output}.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed: ${ARGN}\n${output}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

# find_package_consumer(PREFIX [cmake option ...]): builds tests/consumer, which finds the sort
# with find_package, against the install in PREFIX, with CONSUMER_COMPILER; runs it and checks
# that it sorted. Needs SOURCE_DIR and WORK_DIR.
function(find_package_consumer prefix)
    file(REMOVE_RECURSE ${WORK_DIR}/consumer)
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK_DIR}/consumer
        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CONSUMER_COMPILER} ${ARGN})
    run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
    run(${WORK_DIR}/consumer/consumer)
    if(NOT output STREQUAL "aberz\n")
        message(FATAL_ERROR "the consumer of ${prefix} printed '${output}', expected 'aberz'")
    endif()
endfunction()
