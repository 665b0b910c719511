# Glyph flattening of SVG text: outlines, COLR painting, SVG-table glyph
# documents and sbix/CBDT bitmaps.
pkg_check_modules(VEL_FLATTEN_XML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(VEL_FLATTEN_ZLIB REQUIRED IMPORTED_TARGET zlib)
target_sources(velmorant_core PRIVATE
  svg-text/src/svg_text/glyph_outline.cpp
  svg-text/src/svg_text/colr.cpp
  svg-text/src/svg_text/svg_glyph.cpp
  svg-text/src/svg_text/bitmap_glyph.cpp
  svg-text/src/svg_text/flatten.cpp
)
target_link_libraries(velmorant_core PUBLIC PkgConfig::VEL_FLATTEN_XML2 PkgConfig::VEL_FLATTEN_ZLIB)
