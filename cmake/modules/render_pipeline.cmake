# Export records and the pixel pipeline: decode, crop, output size, resampling,
# tone, encode.
target_sources(velmorant_core PRIVATE
  packages/render-core/src/scene/style_records.cpp
  packages/render-core/src/scene/image_records.cpp
  packages/render-core/src/scene/warning_details.cpp
  packages/render-core/src/tone/tone_adjustments.cpp
)
