/*
 * Blends a rendered pixmap onto the export canvas and renders documents that need no text layout.
 * The pixmap has premultiplied colours and the canvas straight ones, so alpha_blit converts each
 * translucent pixel before mixing. render_svg_shapes parses, loads and renders first and blends
 * last, so an error on the way leaves the canvas unchanged.
 */
#include "svg_render/render.h"

#include <algorithm>
#include <cmath>

#include "svg_render/svg_tree.h"

namespace vel::svg_render {

namespace {

// Rounds halves away from zero and limits the result to 0..255. The added constant is the largest
// float below 0.5: 2.5 still becomes 3, while 0.49999997 stays 0, where adding 0.5 could round up
// to 1. NaN is handled first, since converting it to an integer is undefined.
std::uint8_t round_channel(float v) {
    if (std::isnan(v)) return 0;
    const float r = std::trunc(v + std::copysign(0.49999997f, v));
    return static_cast<std::uint8_t>(std::clamp(r, 0.0f, 255.0f));
}

}  // namespace

void alpha_blit(codec::Image& canvas, const Pixmap& pixmap, std::int32_t dx, std::int32_t dy) {
    // A buffer shorter than its stated size would be read or written past its end, so nothing is
    // drawn.
    if (pixmap.pixels.size() < static_cast<std::size_t>(pixmap.width) * pixmap.height * 4) return;
    if (canvas.pixels.size() < static_cast<std::size_t>(canvas.width) * canvas.height * 4) return;
    // Only the rows and columns that land on the canvas.
    const std::int64_t x0 = std::max<std::int64_t>(0, -std::int64_t{dx});
    const std::int64_t y0 = std::max<std::int64_t>(0, -std::int64_t{dy});
    // With a canvas 100 wide and a pixmap 50 wide, dx = 80 gives columns 0 to 19, and dx = -10
    // gives columns 10 to 49. The 64-bit arithmetic keeps extreme offsets from overflowing.
    const std::int64_t x1 = std::min<std::int64_t>(pixmap.width, std::int64_t{canvas.width} - dx);
    const std::int64_t y1 = std::min<std::int64_t>(pixmap.height, std::int64_t{canvas.height} - dy);
    for (std::int64_t y = y0; y < y1; ++y) {
        const std::uint8_t* src = pixmap.pixels.data() + (static_cast<std::size_t>(y) * pixmap.width + x0) * 4;
        std::uint8_t* dst = canvas.at(static_cast<std::uint32_t>(x0 + dx), static_cast<std::uint32_t>(y + dy));
        for (std::int64_t x = x0; x < x1; ++x, src += 4, dst += 4) {
            const std::uint8_t a = src[3];
            if (a == 0) continue;
            if (a == 255) {  // the general rule gives exactly the source here
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                dst[3] = 255;
                continue;
            }
            // Undoes the premultiplication: red 64 at alpha 128 becomes 127.5, cut to 127. The
            // limit of 255 covers colours larger than their alpha.
            const float inv = 255.0f / static_cast<float>(a);
            float s[3];
            for (int c = 0; c < 3; ++c) {
                s[c] = std::trunc(std::min(static_cast<float>(src[c]) * inv, 255.0f));
            }
            const float as = static_cast<float>(a) / 255.0f;
            const float ad = static_cast<float>(dst[3]) / 255.0f;
            const float oa = (1.0f - as) * ad + as;
            if (!(oa > 0.0f)) continue;
            for (int c = 0; c < 3; ++c) {
                // Each colour counts by its own coverage, and dividing by the combined alpha makes
                // the result straight again. Over a fully transparent pixel this gives back the
                // source colour.
                const float v = (s[c] * as + (ad * static_cast<float>(dst[c])) * (1.0f - as)) / oa;
                dst[c] = round_channel(v);
            }
            dst[3] = round_channel(oa * 255.0f);
        }
    }
}

Result<void> render_svg_shapes(codec::Image& canvas, std::string_view document, std::int32_t dx,
                               std::int32_t dy, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return {};
    VEL_TRY(auto xml, XmlTree::parse(document));
    VEL_TRY(auto tree, SvgTree::load(xml.serialise()));
    VEL_TRY(auto pixmap, render_tree(tree, width, height));
    alpha_blit(canvas, pixmap, dx, dy);
    return {};
}

}  // namespace vel::svg_render
