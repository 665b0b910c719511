// The records of shaped label text: one glyph out of the shaper, and a span's
// positioned glyphs with the substitute faces they need.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fonts/fallback_donor.h"

namespace vel::label_text {

struct RunGlyph {
    unsigned slot = 0;  // 0: the span's face; k: donor k (1-based)
    std::uint16_t glyph = 0;
    float dx = 0;       // shaper x offset, pixels
    float dy = 0;       // negated shaper y offset, pixels (down is positive)
    float advance = 0;  // pixels
    friend bool operator==(const RunGlyph&, const RunGlyph&) = default;
};

struct PlacedGlyph {
    std::uint16_t id = 0;
    float x = 0;  // pen position from the span's logical start, pixels
    float y = 0;
    friend bool operator==(const PlacedGlyph&, const PlacedGlyph&) = default;
};

struct ShapedText {
    std::vector<PlacedGlyph> glyphs;
    std::vector<unsigned> slots;  // one per glyph; empty when every glyph has slot 0
    std::vector<std::shared_ptr<const fonts::LabelDonor>> donors;  // empty when slots is
    float width = 0;  // the span's advance width as the web view measures it
};

}  // namespace vel::label_text
