# The shell's facilities for the interface (HTTP client, key-value store,
# account sign-in, dialogs, opener, updater, process, core queries) and their
# allow-list.
pkg_check_modules(SOUP3 REQUIRED IMPORTED_TARGET libsoup-3.0)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

target_sources(velmorant_shell PRIVATE
  src/shell/facilities/account.cpp
  src/shell/facilities/allow_list.cpp
  src/shell/facilities/base64.cpp
  src/shell/facilities/core.cpp
  src/shell/facilities/dialog.cpp
  src/shell/facilities/facility.cpp
  src/shell/facilities/http.cpp
  src/shell/facilities/http_client.cpp
  src/shell/facilities/minisign.cpp
  src/shell/facilities/opener.cpp
  src/shell/facilities/path_ops.cpp
  src/shell/facilities/store.cpp
  src/shell/facilities/updater.cpp
  src/shell/facilities/url_scope.cpp
)
target_link_libraries(velmorant_shell PUBLIC PkgConfig::SOUP3 PkgConfig::LIBSECRET PkgConfig::SODIUM)
