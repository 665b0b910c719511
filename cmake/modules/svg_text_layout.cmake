# SVG text layout: path geometry, shaping and fallback, placement, glyph flattening.
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
target_sources(velmorant_core PRIVATE
  svg-text/src/svg_text/geometry.cpp
  svg-text/src/svg_text/glyphs.cpp
  svg-text/src/svg_text/shaping.cpp
  svg-text/src/svg_text/layout.cpp
  svg-text/src/svg_text/text_clusters.cpp
)
target_link_libraries(velmorant_core PUBLIC PkgConfig::ICU_UC)
