# Export records and the pixel pipeline: decode, crop, output size, resampling,
# tone, encode.
target_sources(velmorant_core PRIVATE
  packages/render-core/src/scene/style_records.cpp
  packages/render-core/src/scene/image_records.cpp
  packages/render-core/src/scene/warning_details.cpp
  packages/render-core/src/tone/tone_adjustments.cpp
)

target_sources(velmorant_core PRIVATE
  packages/render-core/src/codec/image.cpp
  packages/render-core/src/codec/format.cpp
  packages/render-core/src/codec/decode.cpp
  packages/render-core/src/codec/jpeg_error.cpp
  packages/render-core/src/codec/decode_jpeg.cpp
  packages/render-core/src/codec/decode_png.cpp
  packages/render-core/src/codec/decode_tiff.cpp
  packages/render-core/src/codec/decode_webp.cpp
  packages/render-core/src/codec/decode_gif.cpp
  packages/render-core/src/codec/encode_jpeg.cpp
  packages/render-core/src/codec/encode_png.cpp
)
pkg_check_modules(VEL_JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(VEL_PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(VEL_TIFF REQUIRED IMPORTED_TARGET libtiff-4>=4.5)
pkg_check_modules(VEL_WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
find_package(GIF REQUIRED)
target_link_libraries(velmorant_core PUBLIC PkgConfig::VEL_JPEG PkgConfig::VEL_PNG PkgConfig::VEL_TIFF
  PkgConfig::VEL_WEBP GIF::GIF)

target_sources(velmorant_core PRIVATE
  packages/render-core/src/simd/cpu.cpp
  packages/render-core/src/codec/output_size.cpp
  packages/render-core/src/codec/resample.cpp
  packages/render-core/src/crop/crop.cpp
  packages/render-core/src/tone/tone_params.cpp
  packages/render-core/src/tone/apply_tone.cpp
)
velmorant_embed(velmorant_core tone_params_json "${PROJECT_SOURCE_DIR}/packages/core/src/tone_params.json")
