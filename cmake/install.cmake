# Installs the program, its manual page, and the sort library as a CMake package:
#   find_package(BubbleSort CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE BubbleSort::bubble_sort)
include(CMakePackageConfigHelpers)

install(TARGETS bubble-sort RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(BUILD_SHARED_LIBS AND NOT WIN32)
    # An installed program finds the shared sort beside it, wherever the prefix is.
    set_target_properties(bubble-sort PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()
install(TARGETS bubble_sort EXPORT BubbleSortTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/bubble_sort.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/BubbleSort)
install(EXPORT BubbleSortTargets NAMESPACE BubbleSort:: DESTINATION ${package_dir})
configure_package_config_file(cmake/BubbleSortConfig.cmake.in BubbleSortConfig.cmake
    INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(BubbleSortConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/BubbleSortConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/BubbleSortConfigVersion.cmake
    DESTINATION ${package_dir})

if(NOT WIN32)
    # Debian keeps manual pages compressed, without a time stamp in the archive.
    set(manual ${CMAKE_CURRENT_BINARY_DIR}/bubble-sort.1.gz)
    add_custom_command(OUTPUT ${manual}
        COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/man/bubble-sort.1 > ${manual}
        DEPENDS man/bubble-sort.1
        VERBATIM)
    add_custom_target(manual ALL DEPENDS ${manual})
    install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME bubble-sort)
set(CPACK_PACKAGE_VENDOR "Bubble Sort developers")
set(CPACK_PACKAGE_CONTACT "Bubble Sort developers <bubble-sort@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sort the letters of a word with a bubble sort")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A small interactive console program, with its screens in Italian, that shows the bubble "
    "sort at work on a word typed by the user. It also ships the sort as a library with its "
    "header and a CMake package.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME bubble-sort-${PROJECT_VERSION}-windows-x86_64)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
