# Photo metadata: EXIF/XMP reading for read_exif, DNG sizes from disk.
target_sources(velmorant_core PRIVATE
  src/geometry/metadata/file_bytes.cpp
  src/geometry/metadata/dng_dimensions.cpp
)
