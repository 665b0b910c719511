# SVG overlay documents and the marker outlines.
target_sources(velmorant_core PRIVATE
  packages/render-core/src/svg_overlay/number_forms.cpp
  packages/render-core/src/svg_overlay/xml_escape.cpp
  packages/render-core/src/svg_overlay/boundary_path.cpp
  packages/render-core/src/svg_overlay/documents.cpp
  packages/render-core/src/svg_overlay/marker_paths.cpp
)
# The SVG path's font context and its substitute faces.
target_sources(velmorant_core PRIVATE
  packages/render-core/src/svg_overlay/font_context.cpp
  packages/render-core/src/svg_overlay/substitute_faces.cpp
)
