# The font database and the face reader shared by the SVG text layout, the
# label engine and the system font service.
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
target_sources(velmorant_core PRIVATE
  packages/render-core/src/font_db/sfnt.cpp
  packages/render-core/src/font_db/font_database.cpp
  packages/render-core/src/font_db/font_face.cpp
)
target_link_libraries(velmorant_core PUBLIC PkgConfig::HARFBUZZ)
