# Photo metadata: EXIF/XMP reading for read_exif, DNG sizes from disk.
target_sources(velmorant_core PRIVATE
  src/geometry/metadata/file_bytes.cpp
  src/geometry/metadata/dng_dimensions.cpp
)
target_sources(velmorant_core PRIVATE
  src/geometry/metadata/exif_block.cpp
  src/geometry/metadata/gps.cpp
  src/geometry/metadata/xmp_search.cpp
  src/geometry/metadata/read_exif.cpp
)
