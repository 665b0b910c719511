# The export host: the export_images command, the parallel batch and the
# single-photo pipeline with its output naming.
target_sources(velmorant_core PRIVATE
  src/host_export/output_naming.cpp
  src/host_export/export_pixels.cpp
  src/host_export/export_single.cpp
  src/host_export/export_batch.cpp
)
