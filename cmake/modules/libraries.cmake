# The logo and font libraries and the library bundles (zip read and write).
pkg_check_modules(LIBRARIES_ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(LIBRARIES_ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(LIBRARIES_LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(LIBRARIES_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(LIBRARIES_ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
target_sources(velmorant_core PRIVATE
  src/libraries/asset_store.cpp
  src/libraries/asset_files.cpp
  src/libraries/font_names.cpp
  src/libraries/logo_library.cpp
  src/libraries/font_library.cpp
  src/libraries/deflate64.cpp
  src/libraries/zip_reader.cpp
  src/libraries/zip_writer.cpp
  src/libraries/bundles.cpp
)
target_link_libraries(velmorant_core PUBLIC PkgConfig::LIBRARIES_ARCHIVE PkgConfig::LIBRARIES_ZLIB
  PkgConfig::LIBRARIES_LZMA PkgConfig::LIBRARIES_FREETYPE PkgConfig::LIBRARIES_ICU_UC)
