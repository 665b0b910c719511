# DNG structure walk and the shared TIFF/EXIF reader (render core).
target_sources(velmorant_core PRIVATE
  packages/render-core/src/dng_walk/tiff_reader.cpp
  packages/render-core/src/dng_walk/dng_walk.cpp
)
