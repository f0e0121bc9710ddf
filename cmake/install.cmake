# Installs in three components:
#   program      the program and its manual page;
#   library      the shared sort that the program and other programs load (a shared build only);
#   development  the header, the static library or the shared one's link, a CMake package and a
#                pkg-config file:
#                  find_package(BubbleSort CONFIG REQUIRED)
#                  target_link_libraries(app PRIVATE BubbleSort::bubble_sort)
# In a shared build, program and development both need library.
include(CMakePackageConfigHelpers)

install(TARGETS bubble-sort RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
# An installed program finds the shared sort beside it, wherever the prefix is, unless the
# sort goes where the loader looks anyway (/usr/lib, say). The macOS loader knows no $ORIGIN:
# there the same place is @loader_path.
list(FIND CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}"
    bubble_sort_libdir_is_searched)
if(BUILD_SHARED_LIBS AND NOT WIN32 AND bubble_sort_libdir_is_searched EQUAL -1)
    if(APPLE)
        set(bubble_sort_origin @loader_path)
    else()
        set(bubble_sort_origin $ORIGIN)
    endif()
    if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
        set(bubble_sort_rpath "${CMAKE_INSTALL_LIBDIR}")
    else()
        file(RELATIVE_PATH bubble_sort_rpath "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
        set(bubble_sort_rpath "${bubble_sort_origin}/${bubble_sort_rpath}")
    endif()
    set_target_properties(bubble-sort PROPERTIES INSTALL_RPATH "${bubble_sort_rpath}")
endif()
install(TARGETS bubble_sort EXPORT BubbleSortTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
        NAMELINK_COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library)
install(FILES include/bubble_sort.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT development)

set(bubble_sort_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/BubbleSort)
install(EXPORT BubbleSortTargets NAMESPACE BubbleSort:: DESTINATION ${bubble_sort_package_dir}
    COMPONENT development)
configure_package_config_file(cmake/BubbleSortConfig.cmake.in BubbleSortConfig.cmake
    INSTALL_DESTINATION ${bubble_sort_package_dir})
write_basic_package_version_file(BubbleSortConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/BubbleSortConfig.cmake
              ${PROJECT_BINARY_DIR}/BubbleSortConfigVersion.cmake
    DESTINATION ${bubble_sort_package_dir} COMPONENT development)

# The pkg-config file names the prefix that it is installed under, known only at install time
# (cmake --install --prefix, or the packager's), so it is written then; file(INSTALL) records it
# in the install manifest. A zip may be unpacked anywhere: there the prefix is found from where
# the file lies. A directory given as an absolute path is named as it is.
set(bubble_sort_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
        set(bubble_sort_pc_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
        set(bubble_sort_pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
endforeach()
configure_file(packaging/bubble-sort.pc.in bubble-sort.pc.body @ONLY)
if(WIN32)
    file(RELATIVE_PATH bubble_sort_pc_up /${bubble_sort_pkgconfig_dir} /)
    string(REGEX REPLACE "/$" "" bubble_sort_pc_up "${bubble_sort_pc_up}")
    set(bubble_sort_pc_prefix "\\\${pcfiledir}/${bubble_sort_pc_up}")
else()
    set(bubble_sort_pc_prefix "\${CMAKE_INSTALL_PREFIX}")
endif()
if(IS_ABSOLUTE "${bubble_sort_pkgconfig_dir}")
    set(bubble_sort_pc_destination "${bubble_sort_pkgconfig_dir}")
else()
    set(bubble_sort_pc_destination "\${CMAKE_INSTALL_PREFIX}/${bubble_sort_pkgconfig_dir}")
endif()
install(CODE "
    file(READ \"${PROJECT_BINARY_DIR}/bubble-sort.pc.body\" body)
    file(WRITE \"${PROJECT_BINARY_DIR}/pkgconfig/bubble-sort.pc\"
        \"prefix=${bubble_sort_pc_prefix}\\n\${body}\")
    file(INSTALL DESTINATION \"${bubble_sort_pc_destination}\" TYPE FILE
        FILES \"${PROJECT_BINARY_DIR}/pkgconfig/bubble-sort.pc\")
    " COMPONENT development)

# The manual page, in English and in Italian, carries the project's version, and the date of
# its source: SOURCE_DATE_EPOCH when it is set (a reproducible build sets it from the last
# commit, a Debian build from debian/changelog), else the day of the build. Packagers compress
# it as their system wants.
string(TIMESTAMP BUBBLE_SORT_DATE "%Y-%m-%d" UTC)
configure_file(man/bubble-sort.1.in bubble-sort.1 @ONLY)
configure_file(man/bubble-sort.it.1.in bubble-sort.it.1 @ONLY)
if(WIN32)
    # No Windows user reads troff: the manual goes there as plain text, rendered by groff: the
    # English one in ASCII, the Italian one in UTF-8, for its accents.
    find_program(BUBBLE_SORT_GROFF groff REQUIRED)
    foreach(page bubble-sort bubble-sort.it)
        set(device ascii)
        if(page STREQUAL "bubble-sort.it")
            set(device utf8)
        endif()
        add_custom_command(OUTPUT ${page}.txt
            COMMAND ${CMAKE_COMMAND} -DGROFF=${BUBBLE_SORT_GROFF} -DDEVICE=${device}
                    -DINPUT=${PROJECT_BINARY_DIR}/${page}.1
                    -DOUTPUT=${PROJECT_BINARY_DIR}/${page}.txt
                    -P ${PROJECT_SOURCE_DIR}/cmake/manual-text.cmake
            DEPENDS ${PROJECT_BINARY_DIR}/${page}.1 ${PROJECT_SOURCE_DIR}/cmake/manual-text.cmake
            VERBATIM)
    endforeach()
    add_custom_target(bubble_sort_manual_text ALL DEPENDS bubble-sort.txt bubble-sort.it.txt)
    install(FILES ${PROJECT_BINARY_DIR}/bubble-sort.txt ${PROJECT_BINARY_DIR}/bubble-sort.it.txt
        LICENSE README.md DESTINATION . COMPONENT program)
else()
    install(FILES ${PROJECT_BINARY_DIR}/bubble-sort.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT program)
    # Where the locale is Italian, man finds this one first.
    install(FILES ${PROJECT_BINARY_DIR}/bubble-sort.it.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/it/man1 RENAME bubble-sort.1 COMPONENT program)
    if(NOT APPLE)
        include(cmake/desktop.cmake)
    endif()
endif()
