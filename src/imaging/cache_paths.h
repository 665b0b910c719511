// Where derived images live: the cache folder and the name of a RAW photo's
// full-size JPEG in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vel::imaging {

// The cache folder, created with its parents on every call (failures are left
// to the callers that write there).
std::filesystem::path cache_folder();

// The key of a source: SipHash-1-3 over the path text and 0xFF, its
// modification time (whole seconds, 0 when unknown or before the epoch) and
// its size as little-endian u64, then "m2" and 0xFF. The version tag changes
// whenever the conversion's output would change.
std::uint64_t cache_key(std::string_view source, std::uint64_t mtime_secs, std::uint64_t size);

// "{:016x}.jpg" in the cache folder, from the source's status (links
// followed; unreadable status counts as time 0 and size 0). Never fails and
// never looks at the cache file itself.
std::filesystem::path cache_path_for(std::string_view source);

// Whole seconds since the epoch of the file's modification time (links
// followed); 0 when unreadable or before the epoch.
std::uint64_t mtime_secs(std::string_view path);

// A path as text, invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& p);
std::string lossy_utf8(std::string_view bytes);

// True when the path's status can be read (links followed).
bool status_readable(const std::filesystem::path& p);

}  // namespace vel::imaging
