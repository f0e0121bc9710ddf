# Cross-builds for Windows with Debian's mingw-w64: 64-bit by default, 32-bit with
#   -DBUBBLE_SORT_TARGET=i686-w64-mingw32
set(CMAKE_SYSTEM_NAME Windows)
if(NOT BUBBLE_SORT_TARGET)
    set(BUBBLE_SORT_TARGET x86_64-w64-mingw32)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BUBBLE_SORT_TARGET)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${BUBBLE_SORT_TARGET}")

set(CMAKE_C_COMPILER ${BUBBLE_SORT_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BUBBLE_SORT_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${BUBBLE_SORT_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BUBBLE_SORT_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: no libstdc++, libgcc or winpthread DLLs to carry along; and no link
# time in its header, so that the same sources give the same file.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
