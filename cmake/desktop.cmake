# The program in the menus of a freedesktop desktop: its entry, which opens it in a terminal; its
# icon in the hicolor theme, the page's own, scalable and drawn at the sizes that menus and
# software centres show (rsvg-convert, from librsvg2-bin); and its AppStream metainfo.
find_program(BUBBLE_SORT_RSVG_CONVERT rsvg-convert REQUIRED)
set(bubble_sort_desktop_dir ${PROJECT_SOURCE_DIR}/packaging/desktop)
set(bubble_sort_hicolor_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
set(bubble_sort_icons "")
foreach(size 16 22 24 32 48 64 128 256)
    set(icon ${PROJECT_BINARY_DIR}/hicolor/${size}x${size}/bubble-sort.png)
    add_custom_command(OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/hicolor/${size}x${size}
        COMMAND ${BUBBLE_SORT_RSVG_CONVERT} -w ${size} -h ${size} -o ${icon}
                ${PROJECT_SOURCE_DIR}/web/icon.svg
        DEPENDS ${PROJECT_SOURCE_DIR}/web/icon.svg VERBATIM)
    list(APPEND bubble_sort_icons ${icon})
    install(FILES ${icon} DESTINATION ${bubble_sort_hicolor_dir}/${size}x${size}/apps
        COMPONENT program)
endforeach()
# Built with the program, since its install takes them: a build of the program alone (a static
# tarball's, say) has them too.
add_custom_target(bubble_sort_icons ALL DEPENDS ${bubble_sort_icons})
add_dependencies(bubble-sort bubble_sort_icons)

install(FILES web/icon.svg DESTINATION ${bubble_sort_hicolor_dir}/scalable/apps
    RENAME bubble-sort.svg COMPONENT program)
install(FILES ${bubble_sort_desktop_dir}/bubble-sort.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
install(FILES ${bubble_sort_desktop_dir}/io.github.bubble_sort.bubble_sort.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT program)
