/*
 * Turns glyph contours into a grid of per-row area changes, then sums each row into pixel
 * coverage. Moves, curves and closes all reduce to line_to, which passes each straight edge to
 * line, the one place that writes acc_. The pen position and contour start are shared state, so
 * path calls must come in drawing order. Read the result with for_each after the last contour is
 * closed.
 */
#include "label_text/coverage_raster.h"

#include <algorithm>
#include <cmath>

namespace vel::label_text {

// The two extra columns are written to: an edge clamped to x = w with w = 10 touches cells 10 and
// 11 of its row.
CoverageRaster::CoverageRaster(std::uint32_t width, std::uint32_t height)
    : w_(width), h_(height), acc_((static_cast<std::size_t>(width) + 2) * height + 1, 0.0f) {}

// Closing first keeps an unfinished contour from leaving its winding on the rest of the row.
void CoverageRaster::move_to(float x, float y) {
    close();
    sx_ = cx_ = x;
    sy_ = cy_ = y;
    open_ = true;
}

void CoverageRaster::line_to(float x, float y) {
    line(cx_, cy_, x, y);
    cx_ = x;
    cy_ = y;
}

void CoverageRaster::quad_to(float qx, float qy, float x, float y) {
    float dd = std::hypot(cx_ - 2 * qx + x, cy_ - 2 * qy + y);
    // The step count grows with the square root of the curve's bend: a second difference of 4 px
    // gives 2 * 2 + 1 = 5 lines.
    int n = std::clamp(static_cast<int>(std::sqrt(dd) * 2.0f) + 1, 1, 64);
    // The start point is copied because each line_to below moves the pen.
    float x0 = cx_, y0 = cy_;
    for (int i = 1; i <= n; ++i) {
        float t = static_cast<float>(i) / n, u = 1 - t;
        line_to(u * u * x0 + 2 * u * t * qx + t * t * x, u * u * y0 + 2 * u * t * qy + t * t * y);
    }
}

void CoverageRaster::cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    // A cubic has two second differences, and the larger sets the step count, so a bend at either
    // end gets enough lines.
    float dd = std::max(std::hypot(cx_ - 2 * c1x + c2x, cy_ - 2 * c1y + c2y), std::hypot(c1x - 2 * c2x + x, c1y - 2 * c2y + y));
    int n = std::clamp(static_cast<int>(std::sqrt(dd) * 3.0f) + 1, 1, 96);
    float x0 = cx_, y0 = cy_;
    for (int i = 1; i <= n; ++i) {
        float t = static_cast<float>(i) / n, u = 1 - t;
        float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        line_to(a * x0 + b * c1x + c * c2x + d * x, a * y0 + b * c1y + c * c2y + d * y);
    }
}

void CoverageRaster::close() {
    if (open_ && (cx_ != sx_ || cy_ != sy_)) line_to(sx_, sy_);
    open_ = false;
}

// After font-rs: each segment adds, row by row, the signed area it leaves to
// its right; the running sum along a row is the winding coverage.
void CoverageRaster::line(float x0, float y0, float x1, float y1) {
    // A horizontal edge spans no height and so adds no area.
    if (y0 == y1 || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    float dir = 1.0f;
    // Edges are walked downwards; dir keeps the original direction so opposite contours cancel and
    // holes stay empty.
    if (y0 > y1) {
        dir = -1.0f;
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const float hmax = static_cast<float>(h_);
    if (y1 <= 0 || y0 >= hmax) return;
    const float wmax = static_cast<float>(w_);
    float dxdy = (x1 - x0) / (y1 - y0);
    float x = x0;
    float ytop = y0;
    if (ytop < 0) {
        // Moves x to where the edge crosses row 0: ytop = -2 with dxdy = 0.5 shifts x by +1.
        x -= ytop * dxdy;
        ytop = 0;
    }
    const float ybot = std::min(y1, hmax);
    const std::size_t stride = static_cast<std::size_t>(w_) + 2;
    for (auto row = static_cast<std::size_t>(ytop); row < h_ && static_cast<float>(row) < ybot; ++row) {
        std::size_t ls = row * stride;
        float dy = std::min(static_cast<float>(row + 1), ybot) - std::max(static_cast<float>(row), ytop);
        float xnext = x + dxdy * dy;
        float d = dy * dir;
        // An edge left of the bitmap counts at column 0 and still fills the row; one to the right
        // lands in a column for_each does not read.
        float xa = std::clamp(x, 0.0f, wmax), xb = std::clamp(xnext, 0.0f, wmax);
        float lo = std::min(xa, xb), hi = std::max(xa, xb);
        float lo_floor = std::floor(lo), hi_ceil = std::ceil(hi);
        auto lo_i = static_cast<std::size_t>(lo_floor);
        auto hi_i = static_cast<std::size_t>(hi_ceil);
        // Within one column, the edge's mean position splits d: from 2.25 to 2.75 with d = 1,
        // cells 2 and 3 each get 0.5.
        if (hi_i <= lo_i + 1) {
            float xmf = 0.5f * (xa + xb) - lo_floor;
            acc_[ls + lo_i] += d - d * xmf;
            acc_[ls + lo_i + 1] += d * xmf;
        } else {
            // Across several columns the cell changes add up to d. From 0.5 to 2.5 with d = 1 they
            // are 0.0625, 0.4375, 0.4375 and 0.0625, so the running sum ends at 1.
            float s = 1.0f / (hi - lo);
            float x0f = lo - lo_floor;
            float a0 = 0.5f * s * (1.0f - x0f) * (1.0f - x0f);
            float x1f = hi - hi_ceil + 1.0f;
            float am = 0.5f * s * x1f * x1f;
            acc_[ls + lo_i] += d * a0;
            if (hi_i == lo_i + 2) {
                acc_[ls + lo_i + 1] += d * (1.0f - a0 - am);
            } else {
                float a1 = s * (1.5f - x0f);
                acc_[ls + lo_i + 1] += d * (a1 - a0);
                for (std::size_t xi = lo_i + 2; xi + 1 < hi_i; ++xi) acc_[ls + xi] += d * s;
                float a2 = a1 + static_cast<float>(hi_i - lo_i - 3) * s;
                acc_[ls + hi_i - 1] += d * (1.0f - a2 - am);
            }
            acc_[ls + hi_i] += d * am;
        }
        // Carries the unclamped x, so an edge can re-enter the bitmap at the right place.
        x = xnext;
    }
}

void CoverageRaster::for_each(const std::function<void(std::uint32_t, std::uint32_t, float)>& action) const {
    const std::size_t stride = w_ + 2;
    for (std::uint32_t y = 0; y < h_; ++y) {
        float sum = 0;
        std::size_t base = y * stride;
        for (std::uint32_t x = 0; x < w_; ++x) {
            sum += acc_[base + x];
            action(x, y, std::min(std::fabs(sum), 1.0f));
        }
    }
}

void rasterise_outline(CoverageRaster& raster, const fonts::GlyphOutline& outline, float scale, float origin_x,
                       float origin_y) {
    using Verb = fonts::OutlineSegment::Verb;
    auto px = [&](float v) { return origin_x + v * scale; };
    auto py = [&](float v) { return origin_y - v * scale; };
    for (const auto& s : outline.segments) {
        const auto& p = s.p;
        switch (s.verb) {
            case Verb::Move: raster.move_to(px(p[0]), py(p[1])); break;
            case Verb::Line: raster.line_to(px(p[0]), py(p[1])); break;
            case Verb::Quad: raster.quad_to(px(p[0]), py(p[1]), px(p[2]), py(p[3])); break;
            case Verb::Cubic: raster.cubic_to(px(p[0]), py(p[1]), px(p[2]), py(p[3]), px(p[4]), py(p[5])); break;
            case Verb::Close: raster.close(); break;
        }
    }
    // Covers outlines that end without a Close; after one it does nothing.
    raster.close();
}

}  // namespace vel::label_text
