# The page: the program compiled to WebAssembly, beside xterm.js and the page's own files, all in
# web/ of the build tree, ready for any static host.
set(bubble_sort_web_dir ${PROJECT_BINARY_DIR}/web)
set_target_properties(bubble-sort PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${bubble_sort_web_dir})
# A read waits for the page with Asyncify: no worker and no SharedArrayBuffer, so no special
# headers. Each start of the page's program is a fresh instance of it.
target_link_options(bubble-sort PRIVATE -sASYNCIFY -sMODULARIZE=1
    -sEXPORT_NAME=createBubbleSort -sENVIRONMENT=web -sFILESYSTEM=0)

# xterm.js comes from npm, at the version that web/package-lock.json pins; so does the browser
# client of the tests.
find_program(BUBBLE_SORT_NPM npm REQUIRED)
set(bubble_sort_npm_dir ${PROJECT_BINARY_DIR}/npm)
foreach(file package.json package-lock.json)
    configure_file(web/${file} ${bubble_sort_npm_dir}/${file} COPYONLY)
endforeach()
if(NOT EXISTS ${bubble_sort_npm_dir}/node_modules/@xterm/xterm/lib/xterm.js
   OR ${PROJECT_SOURCE_DIR}/web/package-lock.json IS_NEWER_THAN ${bubble_sort_npm_dir}/node_modules)
    # The browser client is for the tests only.
    set(bubble_sort_npm_omit "")
    if(NOT BUBBLE_SORT_BUILD_TESTS)
        set(bubble_sort_npm_omit --omit=dev)
    endif()
    execute_process(COMMAND ${BUBBLE_SORT_NPM} ci --no-audit --no-fund ${bubble_sort_npm_omit}
        WORKING_DIRECTORY ${bubble_sort_npm_dir} RESULT_VARIABLE bubble_sort_npm_status)
    if(NOT bubble_sort_npm_status EQUAL 0)
        message(FATAL_ERROR "npm ci failed in ${bubble_sort_npm_dir}")
    endif()
endif()
set(bubble_sort_xterm ${bubble_sort_npm_dir}/node_modules/@xterm/xterm)
configure_file(${bubble_sort_xterm}/lib/xterm.js ${bubble_sort_web_dir}/xterm.js COPYONLY)
configure_file(${bubble_sort_xterm}/css/xterm.css ${bubble_sort_web_dir}/xterm.css COPYONLY)
configure_file(${bubble_sort_xterm}/LICENSE ${bubble_sort_web_dir}/xterm-LICENSE COPYONLY)
foreach(file index.html terminal.js)
    configure_file(web/${file} ${bubble_sort_web_dir}/${file} COPYONLY)
endforeach()
