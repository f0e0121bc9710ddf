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

# The build's own install directories, its CMAKE_INSTALL_PREFIX and CMAKE_INSTALL_BINDIR,
# LIBDIR, INCLUDEDIR and MANDIR, come as INSTALL_PREFIX, INSTALL_BINDIR and so on: lib64 on
# Fedora or openSUSE, lib here, or absolute (openSUSE's %cmake may name /usr/lib64). A test
# lays its files out as the build does, never as one system does.
set(install_dir_names BINDIR LIBDIR INCLUDEDIR MANDIR)
set(install_dirs_absolute FALSE)
foreach(name ${install_dir_names})
    if(IS_ABSOLUTE "${INSTALL_${name}}")
        set(install_dirs_absolute TRUE)
    endif()
endforeach()

# install_dir_options(VAR): the build's install directories as options for another configure.
# Its prefix too where a directory is absolute, for install_into; else the prefix is left to
# CMake, so that a library directory where the loader looks anyway (/usr/lib64) does not spare
# the installed program its search path beside it.
function(install_dir_options var)
    set(options "")
    if(install_dirs_absolute)
        set(options -DCMAKE_INSTALL_PREFIX=${INSTALL_PREFIX})
    endif()
    foreach(name ${install_dir_names})
        list(APPEND options -DCMAKE_INSTALL_${name}=${INSTALL_${name}})
    endforeach()
    set(${var} ${options} PARENT_SCOPE)
endfunction()

# install_into(BUILD TREE [cmake --install option ...]): installs BUILD into TREE, with TREE as
# the prefix. An absolute install directory ignores any prefix, and would write to this
# machine's own /usr/lib64 or /usr/bin (as root, over its files): then the whole install goes
# into TREE by DESTDIR, at the build's own prefix, so that a test never writes outside its own
# directory in the build tree.
function(install_into build tree)
    if(install_dirs_absolute)
        run(${CMAKE_COMMAND} -E env DESTDIR=${tree} ${CMAKE_COMMAND} --install ${build} ${ARGN})
    else()
        run(${CMAKE_COMMAND} --install ${build} --prefix ${tree} ${ARGN})
    endif()
endfunction()

# installed_dir(VAR NAME TREE): where install_into puts the install directory NAME (LIBDIR, ...).
function(installed_dir var name tree)
    set(dir ${INSTALL_${name}})
    if(IS_ABSOLUTE "${dir}")
        set(${var} ${tree}${dir} PARENT_SCOPE)
    elseif(install_dirs_absolute)
        set(${var} ${tree}${INSTALL_PREFIX}/${dir} PARENT_SCOPE)
    else()
        set(${var} ${tree}/${dir} PARENT_SCOPE)
    endif()
endfunction()

# expect_package_names(TREE): the CMake package that install_into put into TREE names the sort
# and its header where the build's own directories say, not where DESTDIR put them. (It cannot
# be loaded from TREE: it checks that the library is where it names.)
function(expect_package_names tree)
    installed_dir(libdir LIBDIR ${tree})
    file(GLOB targets ${libdir}/cmake/BubbleSort/BubbleSortTargets*.cmake)
    set(text "")
    foreach(file ${targets})
        file(READ ${file} part)
        string(APPEND text "${part}")
    endforeach()
    string(REGEX MATCH "set\\(_IMPORT_PREFIX \"([^\"]*)\"\\)" _ "${text}")
    string(REPLACE "\${_IMPORT_PREFIX}" "${CMAKE_MATCH_1}" text "${text}")
    foreach(name LIBDIR INCLUDEDIR)
        set(${name} ${INSTALL_${name}})
        if(NOT IS_ABSOLUTE "${${name}}")
            set(${name} ${INSTALL_PREFIX}/${${name}})
        endif()
    endforeach()
    foreach(expected "INTERFACE_INCLUDE_DIRECTORIES \"${INCLUDEDIR}\"" "\"${LIBDIR}/libbubble_sort.")
        string(FIND "${text}" "${expected}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "the CMake package in ${libdir} does not name ${expected}:\n${text}")
        endif()
    endforeach()
endfunction()
