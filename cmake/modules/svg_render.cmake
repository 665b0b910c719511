# Rendering overlay SVG documents (libxml2 for our own pass over the document,
# librsvg + cairo to rasterise) and compositing them onto the canvas.
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
target_sources(velmorant_core PRIVATE
  packages/render-core/src/svg_render/render.cpp
  packages/render-core/src/svg_render/overlay.cpp
  packages/render-core/src/svg_render/svg_tree.cpp
)
target_link_libraries(velmorant_core PUBLIC PkgConfig::LIBXML2 PkgConfig::RSVG PkgConfig::CAIRO)
