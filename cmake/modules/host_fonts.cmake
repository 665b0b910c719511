# The system font service over fontconfig, FreeType and HarfBuzz.
pkg_check_modules(VEL_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(VEL_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
target_sources(velmorant_core PRIVATE src/host_fonts/system_fonts.cpp)
target_link_libraries(velmorant_core PUBLIC PkgConfig::VEL_FONTCONFIG PkgConfig::VEL_FREETYPE)
