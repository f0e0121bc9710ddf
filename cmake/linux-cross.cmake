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
# An x86-64 kernel runs 32-bit x86 programs itself: there the cross compiler's own loader starts
# them, on its own libraries, with no emulator and no libc6:i386. A kernel built without that
# (CONFIG_IA32_EMULATION, as in some virtual machines) refuses them: there qemu-i386 does.
string(REGEX REPLACE "^arm.*" "arm" bubble_sort_qemu "${CMAKE_SYSTEM_PROCESSOR}")
set(bubble_sort_native 1)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^i.86$" AND CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64")
    string(REGEX REPLACE "^i.86" "i386" bubble_sort_qemu "${CMAKE_SYSTEM_PROCESSOR}")
    execute_process(COMMAND /usr/${BUBBLE_SORT_TARGET}/lib/ld-linux.so.2 --version
        RESULT_VARIABLE bubble_sort_native OUTPUT_QUIET ERROR_QUIET)
endif()
if(bubble_sort_native EQUAL 0)
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/${BUBBLE_SORT_TARGET}/lib/ld-linux.so.2
        --library-path /usr/${BUBBLE_SORT_TARGET}/lib
        CACHE STRING "How this machine runs the target's programs")
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${bubble_sort_qemu} -L /usr/${BUBBLE_SORT_TARGET}
        -E LD_LIBRARY_PATH=/usr/${BUBBLE_SORT_TARGET}/lib
        CACHE STRING "How this machine runs the target's programs")
endif()
