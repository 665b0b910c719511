# `cmake --install BUILD --prefix PREFIX`: the program and its RAW converter
# side by side in bin/ (the program runs the converter from its own folder),
# the desktop entry, the icon theme files and the AppStream metainfo.
include(GNUInstallDirs)

install(TARGETS velmorant velmorant-rawconv RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${velmorant_desktop_entry}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${velmorant_metainfo}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

set(velmorant_icon_theme "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
foreach(size 32 128 256)
  install(FILES "${velmorant_icon_${size}}" DESTINATION "${velmorant_icon_theme}/${size}x${size}/apps"
          RENAME "${VELMORANT_IDENTIFIER}.png")
endforeach()
install(FILES "${velmorant_icon_svg}" DESTINATION "${velmorant_icon_theme}/scalable/apps"
        RENAME "${VELMORANT_IDENTIFIER}.svg")
