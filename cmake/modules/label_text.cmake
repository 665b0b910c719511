# Label text engine: runs, faces and metrics, substitutes, drawing.
pkg_check_modules(VEL_HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(VEL_ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
target_sources(velmorant_core PRIVATE
  packages/render-core/src/label_text/sfnt_tables.cpp
  packages/render-core/src/label_text/label_font.cpp
  packages/render-core/src/label_text/hb_shape.cpp
  packages/render-core/src/label_text/runs.cpp
  packages/render-core/src/fonts/hb_outline.cpp
  packages/render-core/src/label_text/fallback.cpp
  packages/render-core/src/label_text/coverage_raster.cpp
  packages/render-core/src/label_text/drawing.cpp
  packages/render-core/src/label_text/font_context_bridge.cpp
)
target_link_libraries(velmorant_core PUBLIC PkgConfig::VEL_HARFBUZZ PkgConfig::VEL_ICU_UC)
