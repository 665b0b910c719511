// Drawing shaped label text onto a canvas with the web engine's pixel
// snapping, and the text-with-shadow tile of POI labels.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "codec/image.h"
#include "label_text/label_font.h"
#include "label_text/shaped_text.h"
#include "raster/colour.h"

namespace vel::label_text {

using CoverageAction = std::function<void(std::int32_t x, std::int32_t y, float coverage)>;

// Walks the glyphs of a ShapedText and hands every raster pixel to `action`.
// Under the WebKit engine glyphs are WebKitGTK's hinted masks
// (text_raster::GlyphMasks), at quarter-pixel positions.
void for_each_text_coverage(const ShapedText& text, const LabelFont& font, float origin_x, std::int32_t origin_y,
                            float size, const CoverageAction& action);

void draw_text_at(codec::Image& canvas, const ShapedText& text, std::int32_t origin_y,
                  raster::PackedColour colour, const LabelFont& font, float origin_x, float size);

struct ShadowTile {
    codec::Image image;
    std::int32_t left = 0;  // from the tile's top-left corner to the text origin
    std::int32_t top = 0;
};

ShadowTile text_over_shadow(const ShapedText& text, raster::PackedColour colour, const LabelFont& font,
                            float origin_x, float size, float opacity, double blur);

}  // namespace vel::label_text
