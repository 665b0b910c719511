// Small records that describe a face of a font database and a glyph outline;
// shared by the substitute-font interface, the font database and the host.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fonts/shared_bytes.h"

namespace vel::fonts {

class FontDatabase;

// A face of one font database; meaningful only with the database it came from.
struct FaceId {
    std::uint32_t value = 0;
    friend auto operator<=>(const FaceId&, const FaceId&) = default;
};

enum class FontStyle : std::uint8_t { Normal, Italic, Oblique };

// CSS font-stretch keywords, OS/2 usWidthClass numbering.
enum class FontStretch : std::uint8_t {
    UltraCondensed = 1,
    ExtraCondensed,
    Condensed,
    SemiCondensed,
    Normal,
    SemiExpanded,
    Expanded,
    ExtraExpanded,
    UltraExpanded,
};

struct FamilyName {
    std::string name;
    std::uint16_t language_id = 0x0409;  // name-table language, US English by default
    friend bool operator==(const FamilyName&, const FamilyName&) = default;
};

// What a database knows of one face.
struct FaceInfo {
    SharedBytes data;                 // the whole font file
    std::optional<std::string> path;  // where it was read from, when it came from a file
    std::uint32_t index = 0;          // face index inside data
    std::vector<FamilyName> families;
    std::string post_script_name;
    FontStyle style = FontStyle::Normal;
    std::uint16_t weight = 400;
    FontStretch stretch = FontStretch::Normal;
    bool monospaced = false;
};

// A glyph outline in font units, y up.
struct OutlineSegment {
    enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };
    Verb verb = Verb::Move;
    // Move/Line use p[0..1]; Quad p[0..3] (control, end); Cubic p[0..5].
    std::array<float, 6> p{};
    friend bool operator==(const OutlineSegment&, const OutlineSegment&) = default;
};

struct GlyphOutline {
    std::vector<OutlineSegment> segments;
    friend bool operator==(const GlyphOutline&, const GlyphOutline&) = default;
};

}  // namespace vel::fonts

template <>
struct std::hash<vel::fonts::FaceId> {
    std::size_t operator()(const vel::fonts::FaceId& id) const noexcept { return std::hash<std::uint32_t>{}(id.value); }
};
