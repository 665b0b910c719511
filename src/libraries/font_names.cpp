#include "libraries/font_names.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "font_db/sfnt.h"
#include "geometry/metadata/xmp_search.h"
#include "workspace/path_text.h"
#include "common/byte_reader.h"
#include "common/utf8.h"

namespace vel::libraries {
namespace {

// Only sfnt data counts as a font here; FreeType would also open Type 1,
// PCF and other formats that have no name table.
bool has_sfnt_signature(std::span<const std::uint8_t> b) {
    const auto read = be_u32(b, 0);
    if (!read) return false;
    const std::uint32_t tag = *read;
    return tag == 0x00010000u || tag == 0x4F54544Fu /* OTTO */ || tag == 0x74727565u /* true */ ||
           tag == 0x74746366u /* ttcf */;
}

// UTF-16BE to UTF-8; a trailing odd byte is ignored; nothing for unpaired
// surrogates.
std::optional<std::string> utf16be_text(std::string_view bytes) {
    std::string out;
    const size_t n = bytes.size() / 2;
    auto unit = [&](size_t i) {
        return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[2 * i]) << 8) |
                                          static_cast<unsigned char>(bytes[2 * i + 1]));
    };
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= n) return std::nullopt;
            const std::uint16_t lo = unit(i + 1);
            if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return std::nullopt;
        }
        append_utf8(out, cp);
    }
    return out;
}

std::optional<std::string> readable_text(const FontNameRecord& r) {
    if (!(r.platform == 0 || (r.platform == 3 && (r.encoding == 0 || r.encoding == 1)))) return std::nullopt;
    return utf16be_text(r.bytes);
}

// The file name without its last extension, or nothing ("" and ".x" have none).
std::optional<std::string> file_stem(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    return std::string(name.substr(0, dot));
}

std::string fallback_family(std::string_view fallback_name) {
    std::string stem = file_stem(fallback_name).value_or("Custom Font");
    for (char& c : stem)
        if (c == '-' || c == '_') c = ' ';
    return stem;
}

std::optional<std::string> family_from(const FontNameInfo& info) {
    if (auto typographic = pick_name(info.records, 16)) return typographic;
    return pick_name(info.records, 1);
}

}  // namespace

std::optional<FontNameInfo> read_font_names(std::span<const std::uint8_t> bytes) {
    if (!has_sfnt_signature(bytes)) return std::nullopt;
    // A file counts as a font when FreeType opens its first face (its loader
    // decides which damaged faces still load); the names come from our face
    // reader, which reads a damaged directory and name table as FreeType does.
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return std::nullopt;
    FT_Face face = nullptr;
    const bool opens = FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) == 0;
    if (opens) FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (!opens) return std::nullopt;
    FontNameInfo info;
    auto sfnt = fonts::SfntFace::parse(bytes, 0, {.keep_records_that_fit = true});
    if (!sfnt) return info;
    for (const auto& n : sfnt->raw_names(fonts::NameWalk::FreeType))
        info.records.push_back({n.platform, n.encoding, n.language, n.name_id,
                                std::string(reinterpret_cast<const char*>(n.bytes.data()), n.bytes.size())});
    // A variations table of no bytes counts as none.
    auto fvar = sfnt->table(fonts::make_tag('f', 'v', 'a', 'r'));
    info.variable = fvar && !fvar->empty();
    return info;
}

std::optional<std::string> pick_name(const std::vector<FontNameRecord>& records, std::uint16_t name_id) {
    auto found = [](std::string text) { return std::string(metadata::trim_white_space(text)); };
    for (const auto& r : records) {
        if (r.name_id != name_id || r.platform != 3 || r.language != 0x0409) continue;
        if (auto t = readable_text(r)) return found(*t);
    }
    for (const auto& r : records) {
        if (r.name_id != name_id) continue;
        if (auto t = readable_text(r)) return found(*t);
    }
    return std::nullopt;
}

std::string extract_family_name(std::span<const std::uint8_t> bytes, std::string_view fallback_name) {
    if (auto info = read_font_names(bytes))
        if (auto family = family_from(*info)) return *family;
    return fallback_family(fallback_name);
}

std::string extract_display_name(std::span<const std::uint8_t> bytes, std::string_view fallback_name) {
    auto info = read_font_names(bytes);
    std::optional<std::string> named = info ? family_from(*info) : std::nullopt;
    const std::string family = named ? *named : fallback_family(fallback_name);
    if (!info || info->variable) return family;
    std::optional<std::string> style = pick_name(info->records, 17);
    if (!style) style = pick_name(info->records, 2);
    if (!style || style->empty()) return family;
    if (style->size() == 7) {
        std::string lower = *style;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (lower == "regular") return family;
    }
    if (workspace::unicode_lower(family).ends_with(workspace::unicode_lower(*style))) return family;
    return family + " " + *style;
}

}  // namespace vel::libraries
