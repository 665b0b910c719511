// Family and display names of a custom font, read from its name table with
// fallbacks on the file name. These never fail.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vel::libraries {

struct FontNameRecord {
    std::uint16_t platform = 0;
    std::uint16_t encoding = 0;
    std::uint16_t language = 0;
    std::uint16_t name_id = 0;
    std::string bytes;  // as stored in the table
};

// Face 0 of font bytes: its name records in table order and whether it has a
// variations table. Nothing when the bytes are not an sfnt font.
struct FontNameInfo {
    std::vector<FontNameRecord> records;
    bool variable = false;
};
std::optional<FontNameInfo> read_font_names(std::span<const std::uint8_t> bytes);

// The text of the first readable record with the name id (US English Windows
// records first), trimmed; nothing when there is none.
std::optional<std::string> pick_name(const std::vector<FontNameRecord>& records, std::uint16_t name_id);

std::string extract_family_name(std::span<const std::uint8_t> bytes, std::string_view fallback_name);
std::string extract_display_name(std::span<const std::uint8_t> bytes, std::string_view fallback_name);

}  // namespace vel::libraries
