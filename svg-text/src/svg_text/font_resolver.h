// How the SVG text layout chooses faces and reads their metrics: the selector
// pair of the resolver with its defaults, face loading with the metric rules,
// the variable-weight rule and the preview x-height, and the process-wide
// outline fallback.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "font_db/font_database.h"
#include "font_db/font_face.h"
#include "fonts/fallback_donor.h"
#include "fonts/weight_axes.h"

namespace vel::svg_text {

using fonts::FaceId;
using fonts::FontDatabase;

// The font of one span of text.
struct FontRequest {
    std::vector<fonts::Family> families;
    std::uint16_t weight = 400;
    fonts::FontStretch stretch = fonts::FontStretch::Normal;
    fonts::FontStyle style = fonts::FontStyle::Normal;
};

// Parses a font-family attribute value: comma-separated, quoted or bare names,
// generic keywords (unquoted, any letter case) as generic families.
std::vector<fonts::Family> parse_font_families(std::string_view value);

// The database handle the selectors receive: they may extend the database,
// copying it first when it is shared (see make_mut).
using DatabaseHandle = std::shared_ptr<FontDatabase>;

// The database behind the handle, copied first when someone else holds it.
FontDatabase& make_mut(DatabaseHandle& db);

using FontSelector = std::function<std::optional<FaceId>(const FontRequest&, DatabaseHandle&)>;
// (character, faces already used with the base face first, base weight, db).
// Must never return a face of the used list.
using FallbackSelector =
    std::function<std::optional<FaceId>(char32_t, std::span<const FaceId>, std::uint16_t, DatabaseHandle&)>;

struct FontResolver {
    FontSelector font_selector;
    FallbackSelector fallback_selector;

    static FontSelector default_font_selector();
    static FallbackSelector default_fallback_selector();
    static FontResolver defaults() { return {default_font_selector(), default_fallback_selector()}; }
};

// One loaded face as the layout sees it; metrics in font units.
struct ResolvedFont {
    FaceId id;
    std::uint16_t units_per_em = 0;
    std::int16_t ascent = 0;
    std::int16_t descent = 0;
    std::uint16_t x_height = 0;
    std::int16_t underline_position = 0;
    std::uint16_t underline_thickness = 0;
    std::int16_t line_through_position = 0;
    std::int16_t subscript_offset = 0;
    std::int16_t superscript_offset = 0;
    std::uint16_t weight = 400;
    bool blink_metrics = false;

    float scale(float font_size) const { return font_size / static_cast<float>(units_per_em); }
    float height() const { return static_cast<float>(ascent) - static_cast<float>(descent); }
};

// Loads a face at a CSS weight; nothing when its data cannot be parsed, it
// has no units per em, or no usable x-height can be derived.
std::shared_ptr<const ResolvedFont> load_font(const FontDatabase& db, FaceId id, std::uint16_t weight,
                                              bool blink_metrics);

// The glyph test of the database (see font_db/font_database.h).
using fonts::has_char;

// Sets wght, wdth and slnt (to 0) on the face, each only when the face has
// that axis, with the values of fonts::weight_axes (the rule label text uses).
void set_weight(fonts::FontFace& face, std::uint16_t weight, bool blink_metrics);

// The x-height the preview uses, at the face's current coordinates. Blink: OS/2
// sxHeight with its variation delta, truncated. WebKit: a non-zero sxHeight
// with its delta rounded, else the top of the drawn 'x', else the ascender.
std::optional<std::int16_t> preview_x_height(bool blink_metrics, const fonts::FontFace& face);

// The process-wide outline fallback: the first function stored stays.
bool set_outline_fallback(fonts::OutlineFallbackFn fn);
const fonts::OutlineFallbackFn* outline_fallback();

}  // namespace vel::svg_text
