/*
 * Draws antialiased rectangles, rounded boxes with borders and plain horizontal spans straight
 * into the canvas bytes. The rectangle and box routines work out how much of a pixel the shape
 * covers, scale the source alpha by that and let blend_pixel composite it over what is there, so
 * the order of calls decides what ends up on top. Spans overwrite pixels instead of blending. Each
 * routine clips to the canvas before it touches a row.
 */
#include "raster/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/numeric.h"

namespace vel::raster {

namespace {

// Rounded half away from zero, clamped to a byte (NaN gives 0). The in-range
// path avoids a libm call per channel: for 0 <= v < 256 the fraction v - trunc(v)
// is exact, so comparing it with one half is exactly std::round's rule.
template <class F>
std::uint8_t to_channel(F v) {
    // Negative values and NaN fail this test and take the slower path below.
    if (v >= F(0) && v < F(256)) {
        int i = int(v);
        if (v - F(i) >= F(0.5)) ++i;
        // 255.5 and above round up to 256, which would wrap to 0 as a byte.
        return std::uint8_t(i > 255 ? 255 : i);
    }
    return saturating_round<std::uint8_t>(v);
}

// Going byte by byte keeps red in the first byte whatever the machine's byte order.
PackedColour load(const std::uint8_t* p) { return pack_rgba(p[0], p[1], p[2], p[3]); }
void store(std::uint8_t* p, PackedColour c) {
    p[0] = red_of(c);
    p[1] = green_of(c);
    p[2] = blue_of(c);
    p[3] = alpha_of(c);
}

// Signed distance of a point (dx, dy), folded into the first quadrant, from a
// rounded box with straight half-lengths (kx, ky); the radius is applied by the caller.
float rounded_box_distance(float dx, float dy, float kx, float ky) {
    // The square root measures points outside the straight box, the min term those inside, as a
    // negative depth. With half-lengths (10, 5), the point (13, 9) gives 5 and the point (8, 2)
    // gives -2.
    const float qx = dx - kx;
    const float qy = dy - ky;
    const float ox = std::max(qx, 0.0f);
    const float oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f);
}

}  // namespace

// Source-over compositing with colours not premultiplied by alpha, hence the division by out_a.
// Black at alpha 128 over opaque white gives 255 * (1 - 128/255) = 127 and stays opaque.
PackedColour blend_pixel(PackedColour dst, PackedColour src) {
    const float sa = float(alpha_of(src)) / 255.0f;
    if (sa <= 0.0f) return dst;
    if (sa >= 1.0f) return src;
    const float da = float(alpha_of(dst)) / 255.0f;
    const float inv = 1.0f - sa;
    const float out_a = da * inv + sa;
    if (out_a <= 0.0f) return 0;
    auto channel = [&](std::uint8_t d, std::uint8_t s) {
        return to_channel((float(d) * da * inv + float(s) * sa) / out_a);
    };
    return pack_rgba(channel(red_of(dst), red_of(src)), channel(green_of(dst), green_of(src)),
                     channel(blue_of(dst), blue_of(src)), to_channel(out_a * 255.0f));
}

// Coverage is the overlap of pixel and rectangle, width times height. An opaque fill from x0 =
// 1.25 covers 0.75 of column 1 across a full row, so its alpha there is 191.
void fill_rect_aa(codec::Image& canvas, PackedColour colour, double x0, double y0, double x1, double y1) {
    // Written as negations so that NaN coordinates are rejected along with empty or reversed
    // rectangles.
    if (!(x1 > x0) || !(y1 > y0)) return;
    const std::int64_t col_begin = std::max<std::int64_t>(saturating_trunc<std::int64_t>(std::floor(x0)), 0);
    const std::int64_t col_end = std::min<std::int64_t>(saturating_trunc<std::int64_t>(std::ceil(x1)), canvas.width);
    const std::int64_t row_begin = std::max<std::int64_t>(saturating_trunc<std::int64_t>(std::floor(y0)), 0);
    const std::int64_t row_end = std::min<std::int64_t>(saturating_trunc<std::int64_t>(std::ceil(y1)), canvas.height);
    if (col_begin >= col_end || row_begin >= row_end) return;

    const double colour_alpha = alpha_of(colour);
    for (std::int64_t py = row_begin; py < row_end; ++py) {
        const double fy = double(py);
        const double cy = std::min(y1, fy + 1.0) - std::max(y0, fy);
        if (cy <= 0.0) continue;
        std::uint8_t* row = canvas.at(0, std::uint32_t(py));
        for (std::int64_t px = col_begin; px < col_end; ++px) {
            const double fx = double(px);
            const double c = (std::min(x1, fx + 1.0) - std::max(x0, fx)) * cy;
            if (c <= 0.0) continue;
            const std::uint8_t a = to_channel(std::min(c, 1.0) * colour_alpha);
            if (a == 0) continue;
            std::uint8_t* p = row + px * 4;
            if (a == 255)
                store(p, with_alpha(colour, 255));
            else
                store(p, blend_pixel(load(p), with_alpha(colour, a)));
        }
    }
}

// Here (x, y) is the corner of the inner w by h box; the border lies outside it, and r is the
// outer radius. The fraction of x is kept for antialiasing, while y is whole. The fill also runs
// beneath the border, so a fully transparent border still leaves the larger outer shape filled.
void draw_rounded_rect_with_border_at(codec::Image& canvas, float x, std::int32_t y, float w,
                                      std::uint32_t h, float r, PackedColour fill,
                                      PackedColour border, std::uint32_t b) {
    if (!(w > 0.0f) || h == 0) return;
    // Heights and border widths are u32; the outer height is kept in 64 bits so
    // an absurd border cannot wrap around.
    const std::uint64_t H = std::uint64_t(h) + 2 * std::uint64_t(b);
    const float W = w + 2.0f * float(b);
    const float oxf = std::floor(x);
    const std::int64_t ox = saturating_trunc<std::int64_t>(oxf);
    // The fraction of x can spill into one more column: x = 10.25, w = 20 and b = 2 give W = 24
    // and n = 25.
    const std::uint64_t n = saturating_trunc<std::uint64_t>(std::ceil(x - oxf + W));
    if (H == 0 || n == 0) return;

    const bool paint_border = b > 0 && alpha_of(border) > 0;
    const float Hf = float(H);
    const float R = std::min({std::max(r, 0.0f), W / 2.0f, Hf / 2.0f});
    const float kx = std::max(W / 2.0f - R, 0.0f);
    const float ky = std::max(Hf / 2.0f - R, 0.0f);
    // Taking the border width off the radius keeps the ring equally wide around the corners.
    const float Ri = std::max(R - float(b), 0.0f);
    const float ix = std::max(w / 2.0f - Ri, 0.0f);
    const float iy = std::max(float(h) / 2.0f - Ri, 0.0f);
    // Pixel indices stand for pixel centres, so a 24-wide block at a whole x is centred on 11.5.
    const float cx = (x - oxf) + (W - 1.0f) / 2.0f;
    const float cy = (Hf - 1.0f) / 2.0f;

    const float fa = float(alpha_of(fill)) / 255.0f;
    const float ba = float(alpha_of(border)) / 255.0f;

    // Block corner on the canvas, and the part of the block inside it.
    const std::int64_t top = std::int64_t(y) - std::int64_t(b);
    const std::int64_t left = ox - std::int64_t(b);
    // A block starting at top = -3 skips its first three rows, so top + j is never negative.
    const std::int64_t j_begin = std::max<std::int64_t>(0, -top);
    const std::int64_t j_end = std::min<std::int64_t>(std::int64_t(std::min<std::uint64_t>(H, INT64_MAX / 2)),
                                                      std::int64_t(canvas.height) - top);
    const std::int64_t i_begin = std::max<std::int64_t>(0, -left);
    const std::int64_t i_end = std::min<std::int64_t>(std::int64_t(std::min<std::uint64_t>(n, INT64_MAX / 2)),
                                                      std::int64_t(canvas.width) - left);

    for (std::int64_t j = j_begin; j < j_end; ++j) {
        const float dy = std::fabs(float(j) - cy);
        std::uint8_t* row = canvas.at(0, std::uint32_t(top + j));
        for (std::int64_t i = i_begin; i < i_end; ++i) {
            const float dx = std::fabs(float(i) - cx);
            // Coverage falls from 1 to 0 across one pixel: 0.5 with the centre exactly on the
            // edge, 1 from half a pixel inside.
            const float cov = std::clamp(R + 0.5f - rounded_box_distance(dx, dy, kx, ky), 0.0f, 1.0f);
            if (cov <= 0.0f) continue;
            float s = 0.0f;
            if (paint_border) {
                const float cov_in = std::clamp(Ri + 0.5f - rounded_box_distance(dx, dy, ix, iy), 0.0f, 1.0f);
                // What the outer shape covers and the inner one does not belongs to the border.
                s = std::max(cov - cov_in, 0.0f);
            }
            PackedColour src;
            if (s <= 0.0f) {
                src = with_alpha(fill, to_channel(cov * fa * 255.0f));
            } else {
                // The border's share of the covered part, weighted by its alpha, is laid over the
                // fill. Here s and ba are above 0, so t and A are too and the division by A holds.
                // Coverage scales only the final alpha, which keeps edge colours from darkening.
                const float t = s * ba / cov;
                const float A = fa * (1.0f - t) + t;
                auto mix = [&](std::uint8_t fc, std::uint8_t bc) {
                    return to_channel((float(fc) * fa * (1.0f - t) + float(bc) * t) / A);
                };
                src = pack_rgba(mix(red_of(fill), red_of(border)), mix(green_of(fill), green_of(border)),
                                mix(blue_of(fill), blue_of(border)), to_channel(cov * A * 255.0f));
            }
            if (alpha_of(src) == 0) continue;
            std::uint8_t* p = row + (left + i) * 4;
            store(p, blend_pixel(load(p), src));
        }
    }
}

// Both ends are included and may come in either order: 5 and 2 paint columns 2 to 5. The colour is
// stored with its alpha as given, replacing the old pixel.
void fill_circle_span(codec::Image& canvas, std::int32_t x_a, std::int32_t x_b, std::int32_t y,
                      PackedColour colour) {
    // Coordinates go through f32 like the callers' geometry does.
    const std::int32_t xa = saturating_trunc<std::int32_t>(float(x_a));
    const std::int32_t xb = saturating_trunc<std::int32_t>(float(x_b));
    const std::int32_t yy = saturating_trunc<std::int32_t>(float(y));
    if (yy < 0 || std::int64_t(yy) >= std::int64_t(canvas.height) || canvas.width == 0) return;
    const std::int64_t from = std::max<std::int64_t>(std::min(xa, xb), 0);
    const std::int64_t to = std::min<std::int64_t>(std::max(xa, xb), std::int64_t(canvas.width) - 1);
    if (from > to) return;
    std::uint8_t* row = canvas.at(0, std::uint32_t(yy));
    for (std::int64_t px = from; px <= to; ++px) store(row + px * 4, colour);
}

}  // namespace vel::raster
