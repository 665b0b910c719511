// How WebKitGTK turns glyphs into pixels, for every text the export draws the
// way the preview does (labels, free texts, boundary texts): the hinted glyph
// masks FreeType makes for it and the coverage-to-alpha table it blends them
// with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fonts/render_options.h"
#include "fonts/shared_bytes.h"
#include "raster/colour.h"

typedef struct FT_FaceRec_* FT_Face;

namespace vel::text_raster {

// The coverage-to-alpha table WebKitGTK's text drawing uses for text of this
// colour (its alpha ignored): Skia passes 8-bit glyph coverage through a
// gamma table picked by the text colour's luminance (sRGB, contrast 0.5)
// before it blends. Light text comes out heavier than its plain coverage,
// dark text lighter.
std::array<std::uint8_t, 256> webkit_mask_table(raster::PackedColour colour);

// Where WebKitGTK puts a glyph whose origin is at x: Skia positions glyphs
// at quarter pixels. Answers the pixel column and the fraction (0, 0.25, 0.5
// or 0.75) the glyph's outline is shifted by inside it.
struct GlyphColumn {
    std::int32_t column = 0;
    float fraction = 0;
};
GlyphColumn quarter_column(float x);

// 8-bit coverage of one glyph; (left, top) is the mask's top-left pixel
// relative to the pixel the glyph's origin falls in (y down).
struct GlyphMask {
    std::int32_t left = 0, top = 0;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> coverage;  // width * height, row by row
};

// Glyph masks of one face at one size, rendered as WebKitGTK renders them:
// FreeType outlines scaled at the 26.6 size, hinted for grey-level output
// (FreeType's normal target) when `hinted`, rasterised by FreeType. WebKitGTK
// does not hint text drawn under a rotation or skew; pass hinted = false for
// those. Not shareable between threads.
class GlyphMasks {
public:
    GlyphMasks(const fonts::SharedBytes& data, std::uint32_t index, std::span<const fonts::AxisValue> axes,
               float size, bool hinted);
    ~GlyphMasks();
    GlyphMasks(const GlyphMasks&) = delete;
    GlyphMasks& operator=(const GlyphMasks&) = delete;

    // False when FreeType does not read the face (callers draw outlines instead).
    bool ok() const { return face_ != nullptr; }
    // Turns the outlines by a 2x2 matrix (y up, x' = xx x + xy y) after they
    // are scaled, the way Skia hands a rotation to FreeType; use it with
    // unhinted masks.
    void set_matrix(double xx, double xy, double yx, double yy);
    // The mask of a glyph with its origin `fract_x` (0..1) right of and
    // `fract_y` (0..1) below a pixel edge; nothing when the glyph has no outline.
    std::optional<GlyphMask> mask(std::uint32_t glyph, float fract_x, float fract_y = 0.0f) const;

private:
    fonts::SharedBytes data_;
    FT_Face face_ = nullptr;
    bool hinted_ = true;
};

}  // namespace vel::text_raster
