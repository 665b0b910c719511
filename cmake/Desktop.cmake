# Desktop integration: the application icon rendered from icons/velmorant.svg
# at build time (PNGs, and a Windows .ico for other packagings), the window
# icon compiled in, the desktop entry and the AppStream metainfo. The install
# rules are in cmake/Install.cmake.
find_program(VELMORANT_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(VELMORANT_MAGICK convert REQUIRED)

set(velmorant_icon_svg "${PROJECT_SOURCE_DIR}/icons/velmorant.svg")
set(velmorant_icon_dir "${CMAKE_BINARY_DIR}/icons")
file(MAKE_DIRECTORY "${velmorant_icon_dir}")

# Each size is rendered from the drawing itself, not scaled from a larger one,
# so the small ones stay sharp. 128x128@2x is the 256 px form of 128x128.
set(velmorant_icon_pngs "")
foreach(size 16 32 48 128 256)
  if(size EQUAL 256)
    set(png "${velmorant_icon_dir}/128x128@2x.png")
  else()
    set(png "${velmorant_icon_dir}/${size}x${size}.png")
  endif()
  add_custom_command(
    OUTPUT "${png}"
    COMMAND "${VELMORANT_RSVG_CONVERT}" --width=${size} --height=${size} --format=png
            --output "${png}" "${velmorant_icon_svg}"
    DEPENDS "${velmorant_icon_svg}"
    COMMENT "Rendering the ${size} px icon"
    VERBATIM)
  list(APPEND velmorant_icon_pngs "${png}")
  set(velmorant_icon_${size} "${png}")
endforeach()

add_custom_command(
  OUTPUT "${velmorant_icon_dir}/icon.ico"
  COMMAND "${VELMORANT_MAGICK}" "${velmorant_icon_16}" "${velmorant_icon_32}" "${velmorant_icon_48}"
          "${velmorant_icon_256}" "${velmorant_icon_dir}/icon.ico"
  DEPENDS "${velmorant_icon_16}" "${velmorant_icon_32}" "${velmorant_icon_48}" "${velmorant_icon_256}"
  COMMENT "Packing icon.ico"
  VERBATIM)
add_custom_target(velmorant_icons ALL DEPENDS ${velmorant_icon_pngs} "${velmorant_icon_dir}/icon.ico")

# The window icon compiled into the shell is made from these sizes
# (src/shell/CMakeLists.txt).

# The desktop entry is named after the application identifier, which is also
# the window's WM_CLASS and Wayland application id.
set(velmorant_desktop_entry "${CMAKE_BINARY_DIR}/desktop/${VELMORANT_IDENTIFIER}.desktop")
set(velmorant_metainfo "${CMAKE_BINARY_DIR}/desktop/${VELMORANT_IDENTIFIER}.metainfo.xml")
# The date of this version's release, for the metainfo.
set(VELMORANT_RELEASE_DATE "2026-12-16")
configure_file("${PROJECT_SOURCE_DIR}/desktop/velmorant.desktop.in" "${velmorant_desktop_entry}" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/desktop/velmorant.metainfo.xml.in" "${velmorant_metainfo}" @ONLY)
