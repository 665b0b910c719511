# JPEG metadata carry-over: segment editor, EXIF writer, XMP amendments,
# metadata for JPEGs made from DNGs.
target_sources(velmorant_core PRIVATE
  packages/render-core/src/metadata/jpeg_segments.cpp
  packages/render-core/src/metadata/preserved_metadata.cpp
  packages/render-core/src/metadata/xmp_amend.cpp
  packages/render-core/src/metadata/exif_writer.cpp
  packages/render-core/src/metadata/jpeg_with_metadata.cpp
  packages/render-core/src/metadata/dng_enrich.cpp
)
