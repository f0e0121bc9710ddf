# The page: the program compiled to WebAssembly, beside the page's own files, all in web/ of the
# build tree, ready for any static host; and the same page as one HTML file,
# bubble-sort.html, for mail, a USB stick or a learning platform.
set(bubble_sort_web_dir ${PROJECT_BINARY_DIR}/web)
set(bubble_sort_wasm_dir ${PROJECT_BINARY_DIR}/wasm)
set_target_properties(bubble-sort PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${bubble_sort_wasm_dir})
# A read waits for the page with Asyncify: no worker and no SharedArrayBuffer, so no special
# headers. The page compiles the module once and starts each run as a new instance of it, so
# the glue never fetches it, and uses no eval: a strict Content-Security-Policy allows it.
target_link_options(bubble-sort PRIVATE -sASYNCIFY -sMODULARIZE=1
    -sEXPORT_NAME=createBubbleSort -sENVIRONMENT=web -sFILESYSTEM=0 -sDYNAMIC_EXECUTION=0)
# The page shows the sort at work: every call of the program's bubble_sort goes through
# src/sort_watch_web.cpp, which tells the page the word's steps and then calls the real sort.
# (Its test links the bridge so too.)
set(bubble_sort_page_wrap LINKER:--wrap=_Z11bubble_sortPcm)
target_link_options(bubble-sort PRIVATE ${bubble_sort_page_wrap})

# The sort as the panel shows it, made from the files that define it, so that neither can drift:
# the kinds of step that the header names, for the bridge (a C++ header) and for the panel, and
# the lines of bubble_sort_watched as src/bubble_sort.cpp has them, for the panel to show.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(bubble_sort_page_tool ${PROJECT_SOURCE_DIR}/cmake/web_page.py)
set(bubble_sort_made_dir ${PROJECT_BINARY_DIR}/made)
add_custom_command(OUTPUT ${bubble_sort_web_dir}/sort_source.js
                          ${bubble_sort_made_dir}/sort_step_kinds.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bubble_sort_web_dir} ${bubble_sort_made_dir}
    COMMAND Python3::Interpreter ${bubble_sort_page_tool} sort
            ${PROJECT_SOURCE_DIR}/include/bubble_sort.h ${PROJECT_SOURCE_DIR}/src/bubble_sort.cpp
            ${bubble_sort_web_dir}/sort_source.js ${bubble_sort_made_dir}/sort_step_kinds.h
    DEPENDS ${PROJECT_SOURCE_DIR}/include/bubble_sort.h ${PROJECT_SOURCE_DIR}/src/bubble_sort.cpp
            ${bubble_sort_page_tool} VERBATIM)
add_custom_target(bubble-sort-made
    DEPENDS ${bubble_sort_web_dir}/sort_source.js ${bubble_sort_made_dir}/sort_step_kinds.h)
add_dependencies(bubble-sort bubble-sort-made)
target_include_directories(bubble-sort PRIVATE ${bubble_sort_made_dir})

# The page needs no package: npm brings only what its tests drive and measure it with, at the
# versions that web/package-lock.json pins.
if(BUBBLE_SORT_BUILD_TESTS)
    find_program(BUBBLE_SORT_NPM npm REQUIRED)
    set(bubble_sort_npm_dir ${PROJECT_BINARY_DIR}/npm)
    foreach(file package.json package-lock.json)
        configure_file(web/${file} ${bubble_sort_npm_dir}/${file} COPYONLY)
    endforeach()
    if(NOT EXISTS ${bubble_sort_npm_dir}/node_modules/.package-lock.json
       OR ${PROJECT_SOURCE_DIR}/web/package-lock.json IS_NEWER_THAN
          ${bubble_sort_npm_dir}/node_modules/.package-lock.json)
        execute_process(COMMAND ${BUBBLE_SORT_NPM} ci --no-audit --no-fund
            WORKING_DIRECTORY ${bubble_sort_npm_dir} RESULT_VARIABLE bubble_sort_npm_status)
        if(NOT bubble_sort_npm_status EQUAL 0)
            message(FATAL_ERROR "npm ci failed in ${bubble_sort_npm_dir}")
        endif()
    endif()
    # The panel's tests under node take their steps from the library itself, recorded by this
    # program (run by node) when the page is built.
    find_program(BUBBLE_SORT_NODE node REQUIRED)
    add_executable(bubble_sort_record_steps tests/web/record_steps.cpp)
    add_dependencies(bubble_sort_record_steps bubble-sort-made)
    target_include_directories(bubble_sort_record_steps PRIVATE ${bubble_sort_made_dir})
    target_link_libraries(bubble_sort_record_steps PRIVATE bubble_sort)
    target_link_options(bubble_sort_record_steps PRIVATE -sENVIRONMENT=node -sNODERAWFS=1
        -sSINGLE_FILE=1)
    bubble_sort_language_and_warnings(bubble_sort_record_steps)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/sort_steps.json
        COMMAND ${BUBBLE_SORT_NODE} $<TARGET_FILE:bubble_sort_record_steps>
                ${PROJECT_BINARY_DIR}/sort_steps.json
        DEPENDS bubble_sort_record_steps VERBATIM)
    add_custom_target(bubble-sort-recorded-steps ALL DEPENDS ${PROJECT_BINARY_DIR}/sort_steps.json)
endif()

# Every file that changes with a release is asked for with the version in its query, so that a
# browser's cached copy of an older one never meets the new program.
set(BUBBLE_SORT_WEB_VERSION ${PROJECT_VERSION})
configure_file(web/index.html ${bubble_sort_web_dir}/index.html @ONLY)
foreach(file page.css sort_panel.css icon.svg console.js sort_panel.js sort_player.js page.js)
    configure_file(web/${file} ${bubble_sort_web_dir}/${file} COPYONLY)
    list(APPEND bubble_sort_page_files ${bubble_sort_web_dir}/${file})
endforeach()
list(APPEND bubble_sort_page_files ${bubble_sort_web_dir}/sort_source.js)

# The program's glue with its module inside, as base64 for the page to compile: a script, so it
# loads from file:// too, where a browser fetches nothing.
add_custom_command(OUTPUT ${bubble_sort_web_dir}/bubble-sort.js
    COMMAND Python3::Interpreter ${bubble_sort_page_tool} program
            ${bubble_sort_wasm_dir}/bubble-sort.js ${bubble_sort_wasm_dir}/bubble-sort.wasm
            ${bubble_sort_web_dir}/bubble-sort.js
    DEPENDS bubble-sort ${bubble_sort_page_tool} VERBATIM)
# The notices that the page owes, beside its files and inside the single file.
add_custom_command(OUTPUT ${bubble_sort_web_dir}/NOTICES.txt
    COMMAND Python3::Interpreter ${bubble_sort_page_tool} notices ${PROJECT_SOURCE_DIR}/LICENSE
            ${EMSCRIPTEN_ROOT_PATH} ${bubble_sort_web_dir}/NOTICES.txt
    DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${bubble_sort_page_tool} VERBATIM)
list(APPEND bubble_sort_page_files ${bubble_sort_web_dir}/NOTICES.txt)
# The single file: index.html with every script, style sheet and the icon written into it.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/bubble-sort.html
    COMMAND Python3::Interpreter ${bubble_sort_page_tool} single ${bubble_sort_web_dir}
            ${PROJECT_BINARY_DIR}/bubble-sort.html
    DEPENDS ${bubble_sort_web_dir}/bubble-sort.js ${bubble_sort_web_dir}/index.html
            ${bubble_sort_page_files} ${bubble_sort_page_tool} VERBATIM)
add_custom_target(bubble-sort-page ALL
    DEPENDS ${bubble_sort_web_dir}/bubble-sort.js ${PROJECT_BINARY_DIR}/bubble-sort.html)
