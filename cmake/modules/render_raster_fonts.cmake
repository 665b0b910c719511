# Raster primitives, the font store with the built-in faces, logos, the
# substitute-font interface and the shared label-text records.
target_sources(velmorant_core PRIVATE
  packages/render-core/src/raster/colour.cpp
  packages/render-core/src/raster/draw.cpp
  packages/render-core/src/raster/blur.cpp
)
