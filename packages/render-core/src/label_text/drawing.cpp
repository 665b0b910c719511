#include "label_text/drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "common/numeric.h"
#include "label_text/coverage_raster.h"
#include "label_text/fallback.h"
#include "label_text/sfnt_tables.h"
#include "raster/blur.h"
#include "raster/draw.h"

namespace vel::label_text {

using fonts::PreviewEngine;

namespace {

// Whole pixels from a float: saturating, NaN to 0.
std::int32_t to_px(float v) { return saturating_trunc<std::int32_t>(v); }

double srgb_to_linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double linear_to_srgb(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

bool donor_positions(const fonts::LabelDonor& d) {
    auto t = SfntTables::parse(d.data.span(), d.index);
    return t && has_positioning_tables(*t);
}

}  // namespace

void for_each_text_coverage(const ShapedText& text, const LabelFont& font, float origin_x, std::int32_t origin_y,
                            float size, const CoverageAction& action) {
    const PreviewEngine engine = font.engine();
    std::vector<bool> flags{font.has_shaper && font.positioning};
    std::vector<std::shared_ptr<const HbFont>> donor_fonts;
    for (const auto& d : text.donors) {
        flags.push_back(donor_positions(*d));
        donor_fonts.push_back(donor_font(*d, font.weight, engine));
    }
    const auto& m = font.metrics;
    float upem = static_cast<float>(m.upem);
    for (std::size_t i = 0; i < text.glyphs.size(); ++i) {
        const PlacedGlyph& g = text.glyphs[i];
        unsigned slot = i < text.slots.size() ? text.slots[i] : 0;
        float gx = origin_x + g.x;
        float gy = static_cast<float>(origin_y) + g.y;
        std::int32_t column, row;
        float fract_x = 0;
        if (engine == PreviewEngine::WebKit) {
            bool flag = slot < flags.size() && flags[slot];
            column = to_px(std::floor(gx));
            row = to_px(flag ? std::ceil(gy) : std::floor(gy));
        } else {
            float q = std::floor((gx + 0.125f) * 4.0f) * 0.25f;
            float col = std::floor(q);
            column = to_px(col);
            fract_x = q - col;
            row = to_px(std::floor(gy));
        }
        std::optional<OutlinedGlyph> og;
        if (slot == 0) {
            if (auto o = glyph_outline(*font.font, g.id)) og = place_outline(std::move(*o), size / upem, fract_x);
        } else if (slot <= text.donors.size()) {
            og = donor_glyph(*text.donors[slot - 1], donor_fonts[slot - 1].get(), g.id, size, font.weight, fract_x);
        }
        if (!og) continue;
        std::int64_t w64 = std::int64_t(og->max_x) - og->min_x, h64 = std::int64_t(og->max_y) - og->min_y;
        // A glyph bigger than any label could be is a broken outline.
        if (w64 <= 0 || h64 <= 0 || w64 > 16384 || h64 > 16384) continue;
        CoverageRaster raster(static_cast<std::uint32_t>(w64), static_cast<std::uint32_t>(h64));
        rasterise_outline(raster, og->outline, og->scale, og->x - static_cast<float>(og->min_x),
                          -static_cast<float>(og->min_y));
        std::int64_t bx = std::int64_t(column) + og->min_x, by = std::int64_t(row) + og->min_y;
        raster.for_each([&](std::uint32_t x, std::uint32_t y, float c) {
            std::int64_t px = bx + x, py = by + y;
            if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX) return;
            action(static_cast<std::int32_t>(px), static_cast<std::int32_t>(py), c);
        });
    }
}

namespace {

// The text colour's luminance as Skia weighs it.
unsigned luminance_of(raster::PackedColour colour) {
    return (raster::red_of(colour) * 54u + raster::green_of(colour) * 183u + raster::blue_of(colour) * 19u) >> 8;
}

// The table for one of the 8 luminance steps the table is chosen by.
std::array<std::uint8_t, 256> mask_table_for_step(unsigned q) {
    const double src = static_cast<double>((q << 5) | (q << 2) | (q >> 1)) / 255.0;
    const double dst = 1.0 - src;  // the background is guessed as the opposite luminance
    const double lin_src = srgb_to_linear(src), lin_dst = srgb_to_linear(dst);
    const double contrast = 0.2 * lin_dst;  // fades out toward white text
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const double raw = i / 255.0;
        const double a = raw + (1.0 - raw) * contrast * raw;
        double result = a;
        if (std::fabs(src - dst) >= 1.0 / 256.0) {
            // The alpha that, blended in sRGB, gives what blending in linear light would.
            const double out = linear_to_srgb(lin_src * a + (1.0 - a) * lin_dst);
            result = (out - dst) / (src - dst);
        }
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::clamp(std::lround(255.0 * result), 0L, 255L));
    }
    return table;
}

}  // namespace

std::array<std::uint8_t, 256> webkit_mask_table(raster::PackedColour colour) {
    // Eight possible tables, made once.
    static const auto tables = [] {
        std::array<std::array<std::uint8_t, 256>, 8> t{};
        for (unsigned q = 0; q < 8; ++q) t[q] = mask_table_for_step(q);
        return t;
    }();
    return tables[luminance_of(colour) >> 5];
}

void draw_text_at(codec::Image& canvas, const ShapedText& text, std::int32_t origin_y,
                  raster::PackedColour colour, const LabelFont& font, float origin_x, float size) {
    const float ca = static_cast<float>(raster::alpha_of(colour));
    // WebKitGTK draws text through Skia, which passes 8-bit glyph coverage
    // through a gamma table picked by the text colour's luminance (sRGB,
    // contrast 0.2) before it blends: light text on a dark box comes out
    // heavier than its plain coverage (ink measured 1.00 with the table, 0.8
    // without). Dark text keeps its plain coverage: there the table thinned
    // thin serifs below what WebKitGTK draws (ink 0.89-0.91).
    std::optional<std::array<std::uint8_t, 256>> table;
    if (font.engine() == PreviewEngine::WebKit && luminance_of(colour) >= 128) table = webkit_mask_table(colour);
    for_each_text_coverage(text, font, origin_x, origin_y, size, [&](std::int32_t x, std::int32_t y, float c) {
        if (x < 0 || y < 0 || std::uint32_t(x) >= canvas.width || std::uint32_t(y) >= canvas.height) return;
        if (table) c = static_cast<float>((*table)[static_cast<std::size_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f))]) / 255.0f;
        auto a = static_cast<std::uint8_t>(std::clamp(c * ca, 0.0f, 255.0f));
        if (a == 0) return;
        std::uint8_t* p = canvas.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        raster::PackedColour dst = raster::pack_rgba(p[0], p[1], p[2], p[3]);
        raster::PackedColour out = raster::blend_pixel(dst, raster::with_alpha(colour, a));
        p[0] = raster::red_of(out);
        p[1] = raster::green_of(out);
        p[2] = raster::blue_of(out);
        p[3] = raster::alpha_of(out);
    });
}

ShadowTile text_over_shadow(const ShapedText& text, raster::PackedColour colour, const LabelFont& font,
                            float origin_x, float size, float opacity, double blur) {
    struct Sample {
        std::int32_t x, y;
        float c;
    };
    std::vector<Sample> samples;
    for_each_text_coverage(text, font, origin_x, 0, size,
                           [&](std::int32_t x, std::int32_t y, float c) { samples.push_back({x, y, c}); });
    ShadowTile tile;
    if (samples.empty()) return tile;
    std::int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const auto& s : samples) {
        x0 = std::min(x0, s.x);
        y0 = std::min(y0, s.y);
        x1 = std::max(x1, s.x);
        y1 = std::max(y1, s.y);
    }
    const bool webkit = font.engine() == PreviewEngine::WebKit;
    // WebKitGTK blurs a text shadow by half its radius (measured 0.50-0.53 per
    // pixel of the 3 px radius): 1.5 per unit of blur here.
    const double sigma = blur * static_cast<double>(webkit ? 1.5f : 1.53f);
    const double offset = std::max(blur * 1.5, 0.0);
    const std::int32_t pad = saturating_trunc<std::int32_t>(std::ceil(3.0 * sigma));
    const std::int64_t w = std::int64_t(x1) - x0 + 2 * std::int64_t(pad) + 5;
    const std::int64_t h = std::int64_t(y1) - y0 + 2 * std::int64_t(pad) + 5 + saturating_trunc<std::int64_t>(std::ceil(offset));
    // A label tile never approaches this; refuse absurd blurs instead of allocating.
    if (w <= 0 || h <= 0 || w > 32768 || h > 32768) return tile;
    tile.left = static_cast<std::int32_t>(std::int64_t(pad) + 2 - x0);
    tile.top = static_cast<std::int32_t>(std::int64_t(pad) + 2 - y0);
    const auto W = static_cast<std::uint32_t>(w), H = static_cast<std::uint32_t>(h);
    std::vector<float> plane(std::size_t(W) * H, 0.0f);
    for (const auto& s : samples) {
        std::size_t at = std::size_t(s.y + tile.top) * W + std::size_t(s.x + tile.left);
        plane[at] = plane[at] + s.c * (1.0f - plane[at]);
    }
    std::vector<float> shifted(plane.size(), 0.0f);
    const double whole = std::floor(offset);
    const auto rows = static_cast<std::size_t>(whole);
    const float f = static_cast<float>(offset - whole);
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x) {
            float v = plane[std::size_t(y) * W + x];
            if (!(v > 0)) continue;
            std::size_t ty = y + rows;
            if (ty < H) shifted[ty * W + x] += (1.0f - f) * v;
            if (f > 0.0f && ty + 1 < H) shifted[(ty + 1) * W + x] += f * v;
        }
    }
    raster::gaussian_blur_box3(shifted, W, H, sigma);
    tile.image = codec::Image::blank(W, H);
    for (std::size_t i = 0; i < shifted.size(); ++i) {
        double a = std::round(static_cast<double>(shifted[i]) * opacity * 255.0);
        tile.image.pixels[i * 4 + 3] = static_cast<std::uint8_t>(std::clamp(a, 0.0, 255.0));
    }
    draw_text_at(tile.image, text, tile.top, colour, font, origin_x + static_cast<float>(tile.left), size);
    return tile;
}

}  // namespace vel::label_text
