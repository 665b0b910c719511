/*
 * Converts shaped glyphs into pixel coverage and uses that coverage to paint text or build a
 * shadow. for_each_text_coverage picks a hinted mask or an outline for each glyph and reports
 * pixels without clipping them to a canvas. draw_text_at clips and blends those pixels, while
 * text_over_shadow collects them, blurs a shifted copy and then calls draw_text_at on top. Slot 0
 * means the label's own font and slot k means donor k - 1 throughout.
 */
#include "label_text/drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>
#include <memory>

#include "common/numeric.h"
#include "label_text/coverage_raster.h"
#include "label_text/fallback.h"
#include "label_text/sfnt_tables.h"
#include "raster/blur.h"
#include "raster/draw.h"
#include "text_raster/webkit_text.h"

namespace vel::label_text {

using fonts::PreviewEngine;

namespace {

// Whole pixels from a float: saturating, NaN to 0.
std::int32_t to_px(float v) { return saturating_trunc<std::int32_t>(v); }

// A donor whose tables cannot be parsed counts as having no positioning tables, so its rows round
// down.
bool donor_positions(const fonts::LabelDonor& d) {
    auto t = SfntTables::parse(d.data.span(), d.index);
    return t && has_positioning_tables(*t);
}

}  // namespace

void for_each_text_coverage(const ShapedText& text, const LabelFont& font, float origin_x, std::int32_t origin_y,
                            float size, const CoverageAction& action) {
    const PreviewEngine engine = font.engine();
    // flags and face_masks are indexed by slot, with the label font first; donor_fonts has no such
    // entry and is indexed by slot - 1.
    std::vector<bool> flags{font.has_shaper && font.positioning};
    std::vector<std::shared_ptr<const HbFont>> donor_fonts;
    // A donor that fails to load still takes its place as a null entry, which keeps the later
    // slots aligned.
    for (const auto& d : text.donors) {
        flags.push_back(donor_positions(*d));
        donor_fonts.push_back(donor_font(*d, font.weight, engine));
    }
    std::vector<std::unique_ptr<text_raster::GlyphMasks>> face_masks;
    // For other engines face_masks stays empty, so the lookup below yields null and glyphs are
    // drawn from outlines.
    if (engine == PreviewEngine::WebKit) {
        face_masks.push_back(std::make_unique<text_raster::GlyphMasks>(font.font->data(), font.font->index(),
                                                                       font.font->variations(), size, true));
        for (const auto& f : donor_fonts)
            face_masks.push_back(f ? std::make_unique<text_raster::GlyphMasks>(f->data(), f->index(), f->variations(),
                                                                               size, true)
                                   : nullptr);
    }
    const auto& m = font.metrics;
    float upem = static_cast<float>(m.upem);
    for (std::size_t i = 0; i < text.glyphs.size(); ++i) {
        const PlacedGlyph& g = text.glyphs[i];
        // A glyph without a slot entry belongs to the label font.
        unsigned slot = i < text.slots.size() ? text.slots[i] : 0;
        float gx = origin_x + g.x;
        float gy = static_cast<float>(origin_y) + g.y;
        // Quarter pixels across (Skia's subpixel positioning in both engines);
        // rows: WebKit rounds up for faces with positioning tables.
        const text_raster::GlyphColumn at = text_raster::quarter_column(gx);
        const std::int32_t column = at.column;
        const float fract_x = at.fraction;
        // Rows are whole pixels: gy = 12.25 gives row 12 here, or 13 when the WebKit rule below
        // applies.
        std::int32_t row = to_px(std::floor(gy));
        if (engine == PreviewEngine::WebKit && slot < flags.size() && flags[slot]) row = to_px(std::ceil(gy));
        std::optional<OutlinedGlyph> og;
        // This runs before the mask lookup because an empty answer must suppress the glyph even if
        // a mask exists for it. The outline is also kept for use when the mask fails.
        if (slot > 0 && slot <= text.donors.size()) {
            // The donor decides what it draws (colour and strike-only glyphs are left out).
            og = donor_glyph(*text.donors[slot - 1], donor_fonts[slot - 1].get(), g.id, size, font.weight, fract_x);
            if (!og) continue;
        }
        // WebKitGTK's glyph masks: hinted, rasterised by FreeType.
        const text_raster::GlyphMasks* masks = slot < face_masks.size() ? face_masks[slot].get() : nullptr;
        if (masks && masks->ok()) {
            if (auto mk = masks->mask(g.id, fract_x)) {
                for (std::uint32_t y = 0; y < mk->height; ++y)
                    for (std::uint32_t x = 0; x < mk->width; ++x) {
                        std::uint8_t c = mk->coverage[std::size_t(y) * mk->width + x];
                        // 64-bit sums let an extreme position be detected and dropped instead of
                        // overflowing.
                        std::int64_t px = std::int64_t(column) + mk->left + x, py = std::int64_t(row) + mk->top + y;
                        if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX) continue;
                        action(static_cast<std::int32_t>(px), static_cast<std::int32_t>(py), float(c) / 255.0f);
                    }
                continue;
            }
            // With working masks, a label-font glyph that has no mask draws nothing; a donor glyph
            // falls through to its outline. If the masks themselves are not ok, slot 0 uses its
            // outline too.
            if (slot == 0) continue;
        }
        if (slot == 0) {
            if (auto o = glyph_outline(*font.font, g.id)) og = place_outline(std::move(*o), size / upem, fract_x);
        }
        if (!og) continue;
        // The bounds may be saturated 32-bit values, so their difference needs 64 bits.
        std::int64_t w64 = std::int64_t(og->max_x) - og->min_x, h64 = std::int64_t(og->max_y) - og->min_y;
        // A glyph bigger than any label could be is a broken outline.
        if (w64 <= 0 || h64 <= 0 || w64 > 16384 || h64 > 16384) continue;
        CoverageRaster raster(static_cast<std::uint32_t>(w64), static_cast<std::uint32_t>(h64));
        // Shifts the outline so its box starts at pixel (0, 0): x = 0.25 with min_x = -1 puts the
        // origin at 1.25. Adding min_x and min_y to the column and row below undoes the shift.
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

// Blends each covered pixel into the canvas as it arrives, so where glyphs overlap the later one
// is painted over the earlier one.
void draw_text_at(codec::Image& canvas, const ShapedText& text, std::int32_t origin_y,
                  raster::PackedColour colour, const LabelFont& font, float origin_x, float size) {
    const float ca = static_cast<float>(raster::alpha_of(colour));
    // WebKitGTK blends glyph coverage through Skia's gamma table for the text colour.
    std::optional<std::array<std::uint8_t, 256>> table;
    if (font.engine() == PreviewEngine::WebKit) table = text_raster::webkit_mask_table(colour);
    for_each_text_coverage(text, font, origin_x, origin_y, size, [&](std::int32_t x, std::int32_t y, float c) {
        // The sign tests come first because a negative value cast to unsigned would turn into a
        // huge coordinate.
        if (x < 0 || y < 0 || std::uint32_t(x) >= canvas.width || std::uint32_t(y) >= canvas.height) return;
        // The table has 256 entries, so coverage is clamped and rounded to an index: 0.5 looks up
        // entry 128.
        if (table) c = static_cast<float>((*table)[static_cast<std::size_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f))]) / 255.0f;
        // Coverage scales the text colour's own alpha, and the fraction is cut off: 0.5 of 255
        // gives 127.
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
    // Samples are taken with the text origin at row 0, which makes the bounds below, and so
    // tile.top, relative to that origin.
    for_each_text_coverage(text, font, origin_x, 0, size,
                           [&](std::int32_t x, std::int32_t y, float c) { samples.push_back({x, y, c}); });
    ShadowTile tile;
    if (samples.empty()) return tile;
    // The bounds can be wider than the visible ink, since outline glyphs also report pixels of
    // zero coverage.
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
    // The shadow falls straight down by 1.5 px per unit of blur.
    const double offset = std::max(blur * 1.5, 0.0);
    // Three sigmas leave room for the blur to fade out. With blur 2 under WebKit, sigma is 3, pad
    // is 9 and offset is 3, so samples spanning 40 by 10 pixels need a 62 by 35 tile.
    const std::int32_t pad = saturating_trunc<std::int32_t>(std::ceil(3.0 * sigma));
    const std::int64_t w = std::int64_t(x1) - x0 + 2 * std::int64_t(pad) + 5;
    const std::int64_t h = std::int64_t(y1) - y0 + 2 * std::int64_t(pad) + 5 + saturating_trunc<std::int64_t>(std::ceil(offset));
    // A label tile never approaches this; refuse absurd blurs instead of allocating.
    if (w <= 0 || h <= 0 || w > 32768 || h > 32768) return tile;
    // The leftmost sample lands in column pad + 2: with pad 9 and x0 = -3, left is 14 and that
    // sample goes to column 11.
    tile.left = static_cast<std::int32_t>(std::int64_t(pad) + 2 - x0);
    tile.top = static_cast<std::int32_t>(std::int64_t(pad) + 2 - y0);
    const auto W = static_cast<std::uint32_t>(w), H = static_cast<std::uint32_t>(h);
    std::vector<float> plane(std::size_t(W) * H, 0.0f);
    for (const auto& s : samples) {
        std::size_t at = std::size_t(s.y + tile.top) * W + std::size_t(s.x + tile.left);
        // Overlapping glyphs combine without passing 1: two samples of 0.5 give 0.75.
        plane[at] = plane[at] + s.c * (1.0f - plane[at]);
    }
    // A second plane is needed because moving values down within the same one would pick them up
    // again on later rows.
    std::vector<float> shifted(plane.size(), 0.0f);
    const double whole = std::floor(offset);
    const auto rows = static_cast<std::size_t>(whole);
    // A fractional offset is shared between two rows: 2.25 puts 0.75 of the value two rows down
    // and 0.25 three rows down.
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
    // Blurring the float plane before the conversion to bytes means the shadow is rounded only
    // once.
    raster::gaussian_blur_box3(shifted, W, H, sigma);
    tile.image = codec::Image::blank(W, H);
    for (std::size_t i = 0; i < shifted.size(); ++i) {
        double a = std::round(static_cast<double>(shifted[i]) * opacity * 255.0);
        // Only alpha is written; the colour bytes stay as blank left them.
        tile.image.pixels[i * 4 + 3] = static_cast<std::uint8_t>(std::clamp(a, 0.0, 255.0));
    }
    // The text goes on last so it covers its shadow. The same left and top that placed the samples
    // line the two up.
    draw_text_at(tile.image, text, tile.top, colour, font, origin_x + static_cast<float>(tile.left), size);
    return tile;
}

}  // namespace vel::label_text
