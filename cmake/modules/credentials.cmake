# Secrets of the user kept in the system's credential store (Secret Service).
pkg_check_modules(CREDENTIALS_LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_sources(velmorant_core PRIVATE src/credentials/georef_token.cpp)
target_link_libraries(velmorant_core PUBLIC PkgConfig::CREDENTIALS_LIBSECRET)
