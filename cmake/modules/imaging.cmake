# Image processing and RAW handling: cache folder and keys, RAW conversion,
# warm-up, image reading, edit proxies, stored edit results, pseudo-ortho.
target_sources(velmorant_core PRIVATE
  src/imaging/siphash.cpp
  src/imaging/base64.cpp
  src/imaging/cache_folder.cpp
  src/imaging/cache_paths.cpp
  src/imaging/converter_process.cpp
  src/imaging/dng_enrichment.cpp
  src/imaging/raw_convert.cpp
  src/imaging/raw_develop.cpp
  src/imaging/warmup.cpp
  src/imaging/paid_edits.cpp
  src/imaging/pseudo_ortho.cpp
  src/imaging/image_reading.cpp
  src/imaging/edit_proxy.cpp
  src/imaging/imaging_commands.cpp
)
pkg_check_modules(VEL_LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
target_link_libraries(velmorant_core PUBLIC PkgConfig::VEL_LIBRAW)

# The out-of-process RAW converter, beside the other binaries.
add_executable(velmorant-rawconv tools/velmorant-rawconv/main.cpp)
target_link_libraries(velmorant-rawconv PRIVATE velmorant_core)
