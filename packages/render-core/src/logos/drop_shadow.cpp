/*
 * Builds a logo tile with a blurred shadow and composites RGBA tiles onto a canvas. The tile
 * builder writes the logo's alpha, shifted down, into a float plane, blurs the plane, then lays
 * the logo over the dimmed result. The tile is larger than the logo, so its left and top have to
 * be subtracted from the logo's position when the tile is placed.
 */
#include "logos/drop_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/numeric.h"
#include "raster/blur.h"

namespace vel::logos {

LogoTile logo_with_drop_shadow(fonts::PreviewEngine engine, const codec::Image& logo, double ui) {
    const double sigma = engine == fonts::PreviewEngine::WebKit ? ui * double(5.16f) : ui * 6.0;
    const double offset = std::max(2.0 * ui, 0.0);
    // Three sigmas of padding give the blur room to fade out. With ui 1 outside WebKit mode sigma
    // is 6, pad 18 and inset 20, so a 100 x 50 logo gets a 140 x 92 tile.
    const std::uint32_t pad = saturating_trunc<std::uint32_t>(std::ceil(3.0 * sigma));
    const std::uint32_t offset_rows = saturating_trunc<std::uint32_t>(std::ceil(offset));
    const std::uint32_t whole_offset = saturating_trunc<std::uint32_t>(std::floor(offset));
    // At ui 1.25 the offset is 2.5: whole_offset is 2 and frac 0.5, so a logo row puts half its
    // alpha two rows down and half three rows down.
    const double frac = offset - std::floor(offset);

    // Tile sizes in 64 bits: a crazy UI scale must not wrap around.
    const std::uint64_t W64 = std::uint64_t(logo.width) + 2ull * pad + 4;
    const std::uint64_t H64 = std::uint64_t(logo.height) + 2ull * pad + 4 + offset_rows;
    const std::uint32_t W = std::uint32_t(std::min<std::uint64_t>(W64, UINT32_MAX));
    const std::uint32_t H = std::uint32_t(std::min<std::uint64_t>(H64, UINT32_MAX));
    const std::uint32_t inset = pad + 2;

    LogoTile tile;
    tile.left = tile.top = saturating_trunc<std::int32_t>(double(inset));
    tile.image = codec::Image::blank(W, H);

    std::vector<float> plane(std::size_t(W) * H, 0.0f);
    for (std::uint32_t y = 0; y < logo.height; ++y)
        for (std::uint32_t x = 0; x < logo.width; ++x) {
            const float a = float(logo.at(x, y)[3]) / 255.0f;
            if (a == 0.0f) continue;
            const std::size_t col = std::size_t(inset) + x;
            const std::size_t row = std::size_t(inset) + y + whole_offset;
            plane[row * W + col] += float((1.0 - frac) * a);
            // A fractional offset spreads the row over two; 2^-150 is below every
            // positive f32, so only a truly zero fraction skips the second row.
            if (frac > 0x1p-150 && row + 1 < H) plane[(row + 1) * W + col] += float(frac * a);
        }
    raster::gaussian_blur_box3(plane, W, H, sigma);

    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) {
            const float S = std::clamp(plane[std::size_t(y) * W + x] * 0.41f, 0.0f, 1.0f);
            const std::uint8_t* lp = nullptr;
            // The comparisons with inset come first because the subtractions are unsigned and
            // would wrap left of or above the logo.
            if (x >= inset && y >= inset && x - inset < logo.width && y - inset < logo.height)
                lp = logo.at(x - inset, y - inset);
            const float V = lp ? float(lp[3]) / 255.0f : 0.0f;
            // Logo over shadow. The shadow is black and adds no colour, so the logo's colour is
            // only rescaled by V / O: white at V 0.5 over S 0.4 gives O 0.7 and a channel of 182.
            const float O = (1.0f - V) * S + V;
            if (!(O > 0.0f)) continue;
            std::uint8_t* out = tile.image.at(x, y);
            for (int c = 0; c < 3; ++c)
                out[c] = lp ? saturating_round<std::uint8_t>(float(lp[c]) * V / O) : 0;
            out[3] = saturating_round<std::uint8_t>(O * 255.0f);
        }
    return tile;
}

void blit_logo(codec::Image& canvas, const codec::Image& image, std::int32_t x, std::int32_t y,
               float opacity) {
    if (image.empty()) return;
    const float op = std::clamp(opacity, 0.0f, 1.0f);
    if (!(op > 0.0f)) return;  // also NaN
    // Clipping is done in 64 bits because x plus the width can exceed 32 bits. With x = -5 the
    // loop starts at canvas column 0 and reads image column 5.
    const std::int64_t x0 = std::max<std::int64_t>(0, x), y0 = std::max<std::int64_t>(0, y);
    const std::int64_t x1 = std::min<std::int64_t>(canvas.width, std::int64_t(x) + image.width);
    const std::int64_t y1 = std::min<std::int64_t>(canvas.height, std::int64_t(y) + image.height);
    for (std::int64_t cy = y0; cy < y1; ++cy)
        for (std::int64_t cx = x0; cx < x1; ++cx) {
            const std::uint8_t* s = image.at(std::uint32_t(cx - x), std::uint32_t(cy - y));
            const float sa = float(s[3]) / 255.0f * op;
            if (sa <= 0.0f) continue;
            std::uint8_t* d = canvas.at(std::uint32_t(cx), std::uint32_t(cy));
            const float da = float(d[3]) / 255.0f;
            const float O = (1.0f - sa) * da + sa;
            if (O <= 0.0f) continue;
            for (int c = 0; c < 3; ++c)
                d[c] = saturating_round<std::uint8_t>((float(d[c]) * da * (1.0f - sa) + float(s[c]) * sa) / O);
            d[3] = saturating_round<std::uint8_t>(O * 255.0f);
        }
}

}  // namespace vel::logos
