// The folder where the native side keeps derived images (RAW conversions, edit
// proxies, stored edit results). Fixed once per run by the setup step.
#pragma once

#include <filesystem>
#include <optional>

namespace vel::shell {

// Sets the cache folder; only the first call has an effect. True if this call set it.
bool set_cache_dir_once(const std::filesystem::path& dir);
// The value set above, if any.
std::optional<std::filesystem::path> cache_dir_setting();

// The cache folder, created with its parents if missing (a failure to create it
// is left to the callers that write there). Never fails: while no folder is
// set, a private folder in the temporary folder is used, "velmorant_cache-<uid>"
// (mode 0700); if that name is taken by anything that is not our own plain
// folder, a fresh private folder for this run instead.
std::filesystem::path cache_dir();

}  // namespace vel::shell
