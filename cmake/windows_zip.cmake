# The Windows zip, for a top-level build only: the program with the library, its manual as text
# in English and Italian, README and licence. (Debian's packages come from debian/, the Linux
# tarballs from scripts/package, which makes them all reproducibly.)
set(CPACK_PACKAGE_NAME bubble-sort)
set(CPACK_PACKAGE_VENDOR "The Bubble Sort developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
# Named as Windows names the machine: x86_64, or x86 for the 32-bit build.
set(bubble_sort_windows_machine ${CMAKE_SYSTEM_PROCESSOR})
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^i.86$")
    set(bubble_sort_windows_machine x86)
endif()
set(CPACK_PACKAGE_FILE_NAME bubble-sort-${PROJECT_VERSION}-windows-${bubble_sort_windows_machine})
include(CPack)
