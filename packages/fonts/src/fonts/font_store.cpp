/*
 * Loads custom fonts into a map by id and keeps a separate set of the ids that failed. Both read
 * overloads pass each pair to read_one, which stores good bytes through add. Nothing here locks,
 * so filling must be over before threads share the store.
 */
#include "fonts/font_store.h"

#include <cstdio>

#include <fmt/format.h>

#include "io/read_capped_file.h"

namespace vel::fonts {

bool is_custom_font_id(std::string_view id) { return id.starts_with("custom:"); }

FontStore FontStore::read(const std::vector<std::pair<std::string, std::string>>& paths) {
    FontStore store;
    for (const auto& [id, path] : paths) store.read_one(id, path);
    return store;
}

FontStore FontStore::read(const std::map<std::string, std::string>& paths) {
    FontStore store;
    for (const auto& [id, path] : paths) store.read_one(id, path);
    return store;
}

// A failure is reported and noted but does not stop the remaining fonts. An id listed twice can
// end up in both containers, as neither outcome clears the other.
void FontStore::read_one(const std::string& id, const std::string& path) {
    if (!is_custom_font_id(id)) return;
    auto bytes = io::read_regular_file(path, kMaxFontFileBytes);
    if (!bytes) {
        const std::string line = fmt::format("Warning: Failed to read custom font {} at {}: {}\n", id, path, bytes.error());
        std::fputs(line.c_str(), stderr);
        failed_.insert(id);
        return;
    }
    add(id, SharedBytes(std::move(bytes).value()));
}

void FontStore::add(std::string id, SharedBytes bytes) {
    if (!is_custom_font_id(id)) return;
    fonts_.insert_or_assign(std::move(id), std::move(bytes));
}

// Nothing comes back both for a failed font and for an id never named; has_path tells these apart.
std::optional<SharedBytes> FontStore::custom(std::string_view id) const {
    auto it = fonts_.find(id);
    if (it == fonts_.end()) return std::nullopt;
    return it->second;
}

bool FontStore::has_path(std::string_view id) const { return fonts_.contains(id) || failed_.contains(id); }

}  // namespace vel::fonts
