// The custom fonts of one export: the bytes of each "custom:" font the request
// named, and the ids whose file could not be read. Built once before the
// parallel part of an export, then shared read-only by every worker.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/shared_bytes.h"

namespace vel::fonts {

// A font file above this size is refused rather than read.
inline constexpr std::uint64_t kMaxFontFileBytes = 64ull << 20;

class FontStore {
public:
    // Reads every (id, path) pair in the given order. Ids not starting with
    // "custom:" are skipped silently; an unreadable file prints
    // "Warning: Failed to read custom font {id} at {path}: {error}" and is
    // remembered in failed().
    static FontStore read(const std::vector<std::pair<std::string, std::string>>& paths);
    static FontStore read(const std::map<std::string, std::string>& paths);

    // Stores the bytes under a "custom:" id (a later add replaces them); any
    // other id is dropped.
    void add(std::string id, SharedBytes bytes);

    std::optional<SharedBytes> custom(std::string_view id) const;

    // True when the export named a path for this id, whether or not it could be read.
    bool has_path(std::string_view id) const;

    const std::map<std::string, SharedBytes, std::less<>>& fonts() const { return fonts_; }
    const std::set<std::string, std::less<>>& failed() const { return failed_; }

private:
    void read_one(const std::string& id, const std::string& path);

    std::map<std::string, SharedBytes, std::less<>> fonts_;
    std::set<std::string, std::less<>> failed_;
};

// True for ids of the user's font library: at least "custom:" itself.
bool is_custom_font_id(std::string_view id);

}  // namespace vel::fonts
