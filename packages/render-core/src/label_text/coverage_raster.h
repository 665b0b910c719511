// Signed-area scanline rasteriser: every outline segment adds its signed area
// to the cells it crosses; a pixel's coverage is the absolute running sum
// along its row, capped at 1.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "fonts/face_info.h"

namespace vel::label_text {

class CoverageRaster {
public:
    CoverageRaster(std::uint32_t width, std::uint32_t height);
    void move_to(float x, float y);
    void line_to(float x, float y);
    void quad_to(float cx, float cy, float x, float y);
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void close();
    // Hands every pixel of the bitmap, row by row, to `action` (x, y, coverage 0..1).
    void for_each(const std::function<void(std::uint32_t, std::uint32_t, float)>& action) const;

    std::uint32_t width() const { return w_; }
    std::uint32_t height() const { return h_; }

private:
    void line(float x0, float y0, float x1, float y1);
    std::uint32_t w_, h_;
    std::vector<float> acc_;  // (w + 2) * h cells: spare columns take the area right of the last pixel
    float sx_ = 0, sy_ = 0, cx_ = 0, cy_ = 0;
    bool open_ = false;
};

// Rasterises an outline in font units (y up): pixel = (origin_x + x * scale,
// origin_y - y * scale) inside a bitmap of the given size.
void rasterise_outline(CoverageRaster& raster, const fonts::GlyphOutline& outline, float scale, float origin_x,
                       float origin_y);

}  // namespace vel::label_text
