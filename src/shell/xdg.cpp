/*
 * Resolves the per-user data and cache folders from the environment on each call, with the
 * application identifier as last component. It only builds paths and creates nothing.
 */
#include <cstdlib>

#include "shell/app.h"

#ifndef VELMORANT_IDENTIFIER
#define VELMORANT_IDENTIFIER "app.velmorant.desktop"
#endif

namespace vel::shell {
namespace {

Result<std::filesystem::path> xdg_dir(const char* var, const char* home_suffix) {
    const char* v = std::getenv(var);
    // Empty or relative values count as unset, so the result never depends on the working
    // directory.
    if (v && *v && std::filesystem::path(v).is_absolute())
        return std::filesystem::path(v) / std::string(app_identifier());
    const char* home = std::getenv("HOME");
    // With HOME=/home/u the cache folder becomes /home/u/.cache/ plus the identifier.
    if (home && *home && std::filesystem::path(home).is_absolute())
        return std::filesystem::path(home) / home_suffix / std::string(app_identifier());
    return err(std::string("cannot resolve the per-user folder: neither ") + var + " nor HOME is set");
}

}  // namespace

std::string_view app_identifier() { return VELMORANT_IDENTIFIER; }

Result<std::filesystem::path> xdg_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
Result<std::filesystem::path> xdg_cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

}  // namespace vel::shell
