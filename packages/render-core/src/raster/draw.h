// Pixel-level drawing straight into an RGBA canvas. Pixels outside the canvas
// are skipped silently; bounds are clipped before any loop runs.
#pragma once

#include <cstdint>

#include "codec/image.h"
#include "raster/colour.h"

namespace vel::raster {

// Source over destination, straight alpha, in 32-bit floats.
PackedColour blend_pixel(PackedColour dst, PackedColour src);

// Fills [x0, x1) x [y0, y1) with fractional edge coverage.
void fill_rect_aa(codec::Image& canvas, PackedColour colour, double x0, double y0, double x1, double y1);

// An anti-aliased rounded box whose inner rectangle is (x, y, width, height);
// the border of border_width pixels lies outside it.
void draw_rounded_rect_with_border_at(codec::Image& canvas, float x, std::int32_t y, float width,
                                      std::uint32_t height, float radius, PackedColour fill,
                                      PackedColour border, std::uint32_t border_width);

// Overwrites the pixels x_a..x_b (either order, inclusive) of row y.
void fill_circle_span(codec::Image& canvas, std::int32_t x_a, std::int32_t x_b, std::int32_t y,
                      PackedColour colour);

}  // namespace vel::raster
