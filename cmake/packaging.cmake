# Packages, for a top-level build only: on Debian a package for the program (bubble-sort) and
# one for building against the sort (libbubble-sort-dev); on Windows one zip of it all.
# scripts/package makes them all, reproducibly.
set(CPACK_PACKAGE_NAME bubble-sort)
set(CPACK_PACKAGE_VENDOR "The Bubble Sort developers")
set(CPACK_PACKAGE_CONTACT "${BUBBLE_SORT_PACKAGE_CONTACT}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME bubble-sort-${PROJECT_VERSION}-windows-x86_64)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL program development)
    if(BUILD_SHARED_LIBS)
        # The shared sort is a package of its own, named for its soname as Debian names them.
        list(APPEND CPACK_COMPONENTS_ALL library)
        set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libbubble-sort${PROJECT_VERSION_MAJOR})
        set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
        string(CONCAT CPACK_DEBIAN_LIBRARY_DESCRIPTION
            "bubble sort of a character array, as a shared C++ library\n"
            "The sort of the bubble-sort program as a shared library: it sorts\n"
            "characters in place, stably, and can tell the passes, comparisons and\n"
            "exchanges that it made.")
        set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
        # dpkg-shlibdeps finds the program's sort in the library package being made beside it.
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
            ../library/${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
        set(CPACK_COMPONENT_PROGRAM_DEPENDS library)
        set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
        set(bubble_sort_library_kind "shared library's link")
    else()
        set(bubble_sort_library_kind "static library")
    endif()
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

    set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME bubble-sort)
    set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
    string(CONCAT CPACK_DEBIAN_PROGRAM_DESCRIPTION
        "sort the letters of a word with a bubble sort\n"
        "A small interactive console program, with its screens in Italian, that\n"
        "shows the bubble sort at work: it takes a word of at most ten letters,\n"
        "folds it to lowercase, sorts its letters and prints them.")

    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libbubble-sort-dev)
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
    string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
        "bubble sort of a character array, as a C++ library\n"
        "The sort of the bubble-sort program as a C++ library: it sorts\n"
        "characters in place, stably, and can tell the passes, comparisons and\n"
        "exchanges that it made. This package holds the header, the\n"
        "${bubble_sort_library_kind}, a CMake package and a pkg-config file.")
endif()
include(CPack)
