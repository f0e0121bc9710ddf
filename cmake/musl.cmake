# Builds a static program with musl, Debian's musl-dev, as a static PIE: it needs no loader or
# library of the system it runs on, and is still loaded at a random address.
#   -DCMAKE_TOOLCHAIN_FILE=cmake/musl.cmake -DBUBBLE_SORT_TARGET=aarch64-linux-gnu
# The compiler is Debian's for that machine; musl takes the place of glibc. The program calls
# nothing of libstdc++, so only its headers are used, and the link leaves libstdc++ out: a use
# of it would fail the link rather than bring in a library built for glibc.
set(CMAKE_SYSTEM_NAME Linux)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BUBBLE_SORT_TARGET)
if(NOT BUBBLE_SORT_TARGET)
    set(BUBBLE_SORT_TARGET x86_64-linux-gnu)
endif()
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${BUBBLE_SORT_TARGET}")
string(REGEX REPLACE "-gnu.*$" "-musl" bubble_sort_musl "${BUBBLE_SORT_TARGET}")

set(CMAKE_C_COMPILER ${BUBBLE_SORT_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${BUBBLE_SORT_TARGET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/lib/${bubble_sort_musl})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own C++ headers, then musl's C headers in place of glibc's, then the
# compiler's. libstdc++'s headers, configured for glibc, ask __GLIBC_PREREQ, which musl lacks.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -xc++ -E -v /dev/null
    ERROR_VARIABLE bubble_sort_search OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\n [^\n]*/c\\+\\+/[^\n]*" bubble_sort_cxx_dirs "${bubble_sort_search}")
set(bubble_sort_includes "-nostdinc -include ${CMAKE_CURRENT_LIST_DIR}/musl-glibc-prereq.h")
foreach(dir ${bubble_sort_cxx_dirs})
    string(STRIP "${dir}" dir)
    string(APPEND bubble_sort_includes " -isystem ${dir}")
endforeach()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
    OUTPUT_VARIABLE bubble_sort_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
string(APPEND bubble_sort_includes
    " -isystem /usr/include/${bubble_sort_musl} -isystem ${bubble_sort_gcc_include}")

# In the rules, so that flags of a builder's own (CXXFLAGS, CMAKE_CXX_FLAGS) keep them.
foreach(language C CXX)
    set(CMAKE_${language}_COMPILE_OBJECT "<CMAKE_${language}_COMPILER> ${bubble_sort_includes} -fPIE <DEFINES> <INCLUDES> <FLAGS> -o <OBJECT> -c <SOURCE>")
endforeach()

# musl's start files for a static PIE around the program, then musl and the compiler's helpers.
set(bubble_sort_lib /usr/lib/${bubble_sort_musl})
foreach(file crtbeginS.o crtendS.o)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
        OUTPUT_VARIABLE bubble_sort_${file} OUTPUT_STRIP_TRAILING_WHITESPACE)
endforeach()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
    OUTPUT_VARIABLE bubble_sort_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(language C CXX)
    set(CMAKE_${language}_LINK_EXECUTABLE "<CMAKE_${language}_COMPILER> <FLAGS> <CMAKE_${language}_LINK_FLAGS> <LINK_FLAGS> -nostdlib -static-pie ${bubble_sort_lib}/rcrt1.o ${bubble_sort_lib}/crti.o ${bubble_sort_crtbeginS.o} <OBJECTS> -o <TARGET> <LINK_LIBRARIES> ${bubble_sort_lib}/libc.a ${bubble_sort_libgcc} ${bubble_sort_crtendS.o} ${bubble_sort_lib}/crtn.o")
endforeach()
