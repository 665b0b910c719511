// One parsed face with its variation coordinates: the measurements the text
// layout takes from a face (units per em, ascender and descender, glyph
// lookups and boxes, metric-variation deltas). Tables are located by our own
// bounds-checked reader; HarfBuzz applies variations and reads outlines.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fonts/shared_bytes.h"
#include "font_db/sfnt.h"

struct hb_face_t;
struct hb_font_t;

namespace vel::fonts {

class FontFace {
public:
    // Nothing when the data holds no readable face at that index.
    static std::optional<FontFace> parse(SharedBytes bytes, uint32_t index);

    FontFace(FontFace&&) noexcept;
    FontFace& operator=(FontFace&&) noexcept;
    ~FontFace();

    const SfntFace& sfnt() const { return sfnt_; }
    uint16_t units_per_em() const { return upem_; }
    bool is_variable() const { return !axes_.empty(); }
    const std::vector<FvarAxis>& axes() const { return axes_; }

    // Sets one axis coordinate in user units; false when the face has no such
    // axis. Values are normalised against the axis range by the shaper.
    bool set_variation(Tag axis, float value);
    const std::vector<std::pair<Tag, float>>& variations() const { return coords_; }

    // Ascender and descender in font units at the current coordinates.
    int16_t ascender() const;
    int16_t descender() const;

    std::optional<uint16_t> glyph_index(char32_t c) const { return sfnt_.glyph_index(c); }
    // Top of the glyph's outline box at the current coordinates; nothing for a
    // glyph without outline.
    std::optional<int16_t> glyph_y_max(uint16_t glyph) const;
    // The metrics-variation (MVAR) delta of a value tag at the current
    // coordinates; 0 for static faces.
    float metrics_variation(Tag tag) const;

    hb_font_t* hb_font() const { return font_; }
    const SharedBytes& bytes() const { return bytes_; }
    uint32_t index() const { return index_; }

private:
    FontFace() = default;
    void apply_variations();

    SharedBytes bytes_;
    uint32_t index_ = 0;
    SfntFace sfnt_;
    uint16_t upem_ = 0;
    std::vector<FvarAxis> axes_;
    std::vector<std::pair<Tag, float>> coords_;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
};

}  // namespace vel::fonts
