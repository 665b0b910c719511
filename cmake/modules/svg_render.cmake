# Rendering overlay SVG documents (libxml2 for our own pass over the document,
# librsvg + cairo to rasterise) and compositing them onto the canvas; the text
# of a document is resolved here and laid out by svg-text.
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
target_sources(velmorant_core PRIVATE
  svg-text/src/svg_text/convert.cpp
  packages/render-core/src/svg_render/render.cpp
  packages/render-core/src/svg_render/overlay.cpp
  packages/render-core/src/svg_render/svg_tree.cpp
  packages/render-core/src/svg_render/svg_syntax.cpp
  packages/render-core/src/svg_render/node_markup.cpp
  packages/render-core/src/svg_render/text_resolve.cpp
)
target_link_libraries(velmorant_core PUBLIC PkgConfig::LIBXML2 PkgConfig::RSVG PkgConfig::CAIRO)
