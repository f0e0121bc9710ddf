# Cross-builds for another Linux machine with Debian's cross compilers; its programs run here
# under qemu-user, named in the command (no binfmt handler is needed):
#   -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake -DBUBBLE_SORT_TARGET=aarch64-linux-gnu
set(CMAKE_SYSTEM_NAME Linux)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BUBBLE_SORT_TARGET)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${BUBBLE_SORT_TARGET}")

set(CMAKE_C_COMPILER ${BUBBLE_SORT_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${BUBBLE_SORT_TARGET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${BUBBLE_SORT_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu names 32-bit arm "arm". The loader and the libraries both come from the cross compiler's
# root: the loader would otherwise take the C library that a package for that machine may have
# put in /usr/lib (libc6:armhf, say), of another build than itself.
string(REGEX REPLACE "^arm.*" "arm" bubble_sort_qemu "${CMAKE_SYSTEM_PROCESSOR}")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${bubble_sort_qemu} -L /usr/${BUBBLE_SORT_TARGET}
    -E LD_LIBRARY_PATH=/usr/${BUBBLE_SORT_TARGET}/lib
    CACHE STRING "How this machine runs the target's programs")
