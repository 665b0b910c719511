# Workspace files: atomic writes, folders, sidecars, file identity and hashing.
pkg_check_modules(WORKSPACE_SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(WORKSPACE_ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
target_sources(velmorant_core PRIVATE
  src/workspace/os_error.cpp
  src/workspace/path_text.cpp
  src/workspace/atomic_write.cpp
  src/workspace/dir_listing.cpp
  src/workspace/folders.cpp
  src/workspace/sidecars.cpp
  src/workspace/hashing_pool.cpp
  src/workspace/file_identity.cpp
  src/workspace/fingerprint.cpp
  src/workspace/workspace_commands.cpp
)
target_link_libraries(velmorant_core PUBLIC PkgConfig::WORKSPACE_SODIUM PkgConfig::WORKSPACE_ICU_UC)
