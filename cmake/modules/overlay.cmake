# Overlay drawing of the export: labels, leaders, markers, the boundary with
# its outside effects, and the drawing order of one photo.
target_sources(velmorant_core PRIVATE
  packages/render-core/src/overlay/label_geometry.cpp
  packages/render-core/src/overlay/poi_drawing.cpp
  packages/render-core/src/overlay/boundary.cpp
  packages/render-core/src/overlay/boundary_shapes.cpp
  packages/render-core/src/overlay/render_overlays.cpp
)
# The boundary's coverage mask is filled by cairo.
pkg_check_modules(VEL_OVERLAY_CAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(velmorant_core PUBLIC PkgConfig::VEL_OVERLAY_CAIRO)
