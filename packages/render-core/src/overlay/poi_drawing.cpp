/*
 * Draws a point of interest in separate passes and supplies the pieces that anchor drawing shares.
 * Scene positions become whole canvas pixels in poi_points, the geometry helpers turn text
 * measurements into a layout, and the raster and text calls then paint that layout. Box shadows,
 * base dots and icon glyphs are instead built as small SVG documents and go through render_tile,
 * which turns a failure into a note for the photo rather than an error. Later passes paint over
 * earlier ones, so the caller has to run each pass for the whole photo before it starts the next.
 */
#include "overlay/poi_drawing.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "common/numeric.h"
#include "label_text/drawing.h"
#include "label_text/fallback.h"
#include "label_text/runs.h"
#include "logos/drop_shadow.h"
#include "metadata/xmp_amend.h"
#include "overlay/label_geometry.h"
#include "overlay/label_notes.h"
#include "raster/draw.h"
#include "svg_overlay/documents.h"
#include "svg_render/render.h"

namespace vel::overlay {

using fonts::PreviewEngine;
using label_text::LabelFont;
using label_text::ShapedText;
using raster::PackedColour;

namespace {

// Scales an opacity to 0..255 and drops the fraction, so 0.5 gives 127.5 and then 127. Values
// outside 0..1 are clamped, and a NaN becomes 0 because fmax returns its other argument.
std::uint8_t alpha_of_opacity(double v) { return to_u8_trunc(std::fmin(std::fmax(v * 255.0, 0.0), 255.0)); }

// Faces without a context are laid out by the WebKit rules.
PreviewEngine engine_of(const label_text::LabelFaces& faces) {
    return faces.context ? faces.context->options.engine : PreviewEngine::WebKit;
}

bool blink(PreviewEngine e) { return e == PreviewEngine::Blink; }

std::string colour_hex(raster::Rgb c) { return hex_form(c.r, c.g, c.b); }

// Renders a small shape document; a failure or an oversized tile skips the
// part with its warning line and a note.
void render_tile(codec::Image& canvas, const std::string& doc, std::int32_t x, std::int32_t y, std::uint64_t w,
                 std::uint64_t h, const char* what, const char* part) {
    // The size is checked while it is still 64 bits wide; the casts to 32 bits further down rely
    // on this check having passed.
    if (!tile_fits(w, h)) {
        std::fprintf(stderr, "Warning: %s skipped: tile of %llux%llu pixels is too large\n", what,
                     static_cast<unsigned long long>(w), static_cast<unsigned long long>(h));
        note_part_skipped(part);
        return;
    }
    auto r = svg_render::render_svg_shapes(canvas, doc, x, y, static_cast<std::uint32_t>(w),
                                           static_cast<std::uint32_t>(h));
    if (!r) {
        std::fprintf(stderr, "Warning: %s skipped: %s\n", what, r.error().c_str());
        note_part_skipped(part);
    }
}

// Clips to the canvas, so callers may pass positions that lie outside it. The coordinates are 64
// bits wide so that an offset added to an extreme int32 position cannot wrap before the test.
void put_pixel(codec::Image& canvas, std::int64_t x, std::int64_t y, PackedColour c) {
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return;
    const std::uint8_t a = raster::alpha_of(c);
    if (a == 0) return;
    auto* p = canvas.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    PackedColour out = c;
    // An opaque colour simply replaces the pixel; only a translucent one needs the old value read
    // and blended.
    if (a != 255) {
        const PackedColour dst = raster::pack_rgba(p[0], p[1], p[2], p[3]);
        out = raster::blend_pixel(dst, c);
    }
    p[0] = raster::red_of(out), p[1] = raster::green_of(out), p[2] = raster::blue_of(out), p[3] = raster::alpha_of(out);
}

// Shapes and measures the text first, lets pill turn the measurements into a box, then paints from
// back to front: shadow, box with border, name, distance, arrow.
void draw_boxed_label(double ui, codec::Image& canvas, const scene::ExportPoi& poi,
                      const scene::LabelStyleExport& style, const label_text::LabelFaces& faces, const PoiPoints& pt) {
    const auto engine = engine_of(faces);
    const auto colours = label_colours(style);
    const std::string name = label_text::css_nowrap_text(poi.name, blink(engine), false);
    const auto dist = distance_text_of(poi, style);
    const auto name_face = faces.at(700);
    const auto dist_face = faces.at(400);
    // Both weights are required even when the style hides the distance; if either is missing,
    // nothing is drawn for this label.
    if (!name_face || !dist_face) return;
    const float s1 = name_size(style.font_size, ui);
    const float s2 = distance_size(s1, ui);
    const ShapedText name_text = label_text::shape_label(name, *name_face, s1);
    std::optional<ShapedText> dist_text;
    if (dist) {
        dist_text = label_text::shape_label(*dist, *dist_face, s2);
        // A distance that shapes to no glyphs is dropped here, so the box is laid out for one line
        // and not with an empty second one.
        if (dist_text->glyphs.empty()) dist_text.reset();
    }
    // The box has to hold the wider of the two lines. With a name 80 wide and a distance 95 wide,
    // text_width is 95.
    const float text_width = std::fmax(name_text.width, dist_text ? dist_text->width : 0.0f);
    const auto box1 = label_text::line_box_of(*name_face, s1);
    label_text::LineBox box2;
    if (dist_text) box2 = label_text::line_box_of(*dist_face, s2);

    PillInput in;
    in.shape = style.shape;
    in.unit = ui;
    // An icon font size of zero or less means that none is set, and the label's own font size is
    // used instead.
    in.size = (style.icon_font_size > 0 ? style.icon_font_size : style.font_size) * ui;
    in.border_width = style.border_width;
    in.line1_height = box1.height;
    in.line1_baseline = box1.baseline;
    in.centre_x = pt.lx;
    in.label_y = pt.ly;
    in.text_width = text_width;
    in.second_line = dist_text.has_value();
    in.line2_height = box2.height;
    in.line2_baseline = box2.baseline;
    in.engine = engine;
    in.arrow = style.show_arrow;
    const PillLayout g = pill(in);

    // The shadow goes down before the box so that the box covers its middle. Its top is the outer
    // edge, which is the inner top less the border width.
    if (style.drop_shadow) {
        draw_label_box_shadow_at(canvas, engine, static_cast<float>(g.left), static_cast<float>(g.width),
                                 sat_i32(std::int64_t(g.inner_top) - g.border), g.outer_height, g.radius, ui,
                                 colours.bg_opacity);
    }
    raster::draw_rounded_rect_with_border_at(canvas, static_cast<float>(g.inner_left), g.inner_top,
                                             static_cast<float>(g.inner_width), g.inner_height, g.radius,
                                             packed(colours.bg, colours.bg_alpha),
                                             packed(colours.border, colours.opacity_alpha), g.border);
    label_text::draw_text_at(canvas, name_text, g.line1_baseline_y, packed(colours.text, colours.opacity_alpha),
                             *name_face, g.text_x, s1);
    if (dist_text) {
        // The distance is painted at four fifths of the label's alpha, so 255 becomes 204.
        const auto a = saturating_round<std::uint8_t>(std::fmin(colours.opacity_alpha * 0.8, 255.0));
        label_text::draw_text_at(canvas, *dist_text, g.line2_baseline_y, packed(colours.text, a), *dist_face,
                                 g.text_x, s2);
    }
    // The arrow is a triangle pointing down, painted row by row: row i reaches t - i pixels to
    // each side of the label's x. With t = 6 the first row is 13 pixels wide and the last is 3.
    if (style.show_arrow && g.arrow_height > 0) {
        const PackedColour c = packed(colours.bg, colours.bg_alpha);
        const std::int64_t t = g.arrow_height;
        for (std::int64_t i = 0; i < t; ++i) {
            const std::int64_t y = std::int64_t(g.arrow_top) + i;
            if (y < 0 || y >= canvas.height) continue;
            // Both ends are cut to the canvas before the loop, so an arrow that is partly or
            // wholly outside costs no needless pixel steps.
            const std::int64_t x0 = std::max<std::int64_t>(std::int64_t(pt.lx) - (t - i), 0);
            const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(pt.lx) + (t - i), std::int64_t(canvas.width) - 1);
            for (std::int64_t x = x0; x <= x1; ++x) put_pixel(canvas, x, y, c);
        }
    }
}

// Paints the name and an optional distance side by side on one shared baseline, with no box. The
// widths come from minimal_label_layout, which pass 0 also uses for the leader, so both work from
// the same total width.
void draw_minimal_label(double ui, codec::Image& canvas, const scene::ExportPoi& poi,
                        const scene::LabelStyleExport& style, const label_text::LabelFaces& faces,
                        const PoiPoints& pt) {
    const auto engine = engine_of(faces);
    const auto colours = label_colours(style);
    const float s = minimal_size(style.font_size, ui);
    const auto name_face = faces.at(700);
    const auto dist_face = faces.at(400);
    if (!name_face || !dist_face) return;
    const MinimalLabelLayout m = minimal_label_layout(poi, style, faces, s, ui);
    MinimalInput in;
    in.name_width = m.name_width;
    in.gap = m.gap;
    in.distance_width = m.distance_width;
    in.distance = m.distance.has_value();
    const auto box1 = label_text::line_box_of(*name_face, s);
    in.name_line_height = box1.height;
    in.name_line_baseline = box1.baseline;
    if (m.distance) {
        // The distance has its own, separately computed size, so its line box is measured with
        // that size and not with the name's.
        const auto box2 = label_text::line_box_of(*dist_face, m.distance_size);
        in.distance_line_height = box2.height;
        in.distance_line_baseline = box2.baseline;
    }
    in.centre_x = pt.lx;
    in.label_y = pt.ly;
    in.ui = ui;
    in.engine = engine;
    const MinimalLayout g = minimal_label(in);
    const float left = g.left;
    const std::int32_t baseline = g.baseline_y;
    const float dist_x = g.distance_x;
    const PackedColour text_colour = packed(colours.text, colours.opacity_alpha);

    if (!style.drop_shadow) {
        label_text::draw_text_at(canvas, m.name, baseline, text_colour, *name_face, left, s);
        if (m.distance) {
            // Without a shadow the 0.7 dimming goes into the text colour itself: 255 * 0.7 is cut
            // to 178. The shadow branch applies the same factor to the finished tile instead.
            const auto a = to_u8_trunc(std::fmin(std::fmax(colours.opacity_alpha * 0.7, 0.0), 255.0));
            label_text::draw_text_at(canvas, *m.distance, baseline, packed(colours.text, a), *dist_face, dist_x,
                                     m.distance_size);
        }
        return;
    }
    const float shadow_opacity = 0.5f * static_cast<float>(style.opacity);
    auto shadowed = [&](const ShapedText& text, const LabelFont& face, float x, float size, float blit_opacity) {
        // The tile can only be placed on whole pixels, so the fraction of x is passed to the tile
        // renderer and the whole part is used for placement. An x of 20.75 draws the text 0.75
        // into its tile and places the tile from 20.
        const float fx = std::floor(x);
        const auto tile = label_text::text_over_shadow(text, text_colour, face, x - fx, size, shadow_opacity, ui);
        if (tile.image.empty()) return;
        // tile.left and tile.top say how far the text origin lies inside the tile, so subtracting
        // them puts that origin at the floored x and the baseline.
        const std::int32_t tx = sat_i32(std::int64_t(saturating_trunc<std::int32_t>(fx)) - tile.left);
        const std::int32_t ty = sat_i32(std::int64_t(baseline) - tile.top);
        logos::blit_logo(canvas, tile.image, tx, ty, blit_opacity);
    };
    // The blit opacity acts on text and shadow together, so the distance's shadow is dimmed to 0.7
    // along with its letters.
    shadowed(m.name, *name_face, left, s, 1.0f);
    if (m.distance) shadowed(*m.distance, *dist_face, dist_x, m.distance_size, 0.7f);
}

// The set holds digits, space, minus, point and six upper-case commands. Lower-case commands,
// commas, exponents and quotes are refused.
bool icon_path_char(char c) {
    return c == ' ' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'A' || c == 'C' || c == 'L' ||
           c == 'M' || c == 'Q' || c == 'Z';
}

std::string_view trim_unicode_space(std::string_view s) {
    // Trim whole characters whose Unicode White_Space property is set.
    auto starts_space = [&](std::size_t at, std::size_t& len) {
        // Decoding from a copy of the index leaves b and start alone; the distance p moved is the
        // character's length in bytes.
        std::size_t p = at;
        const char32_t c = label_text::decode_utf8(s, p);
        len = p - at;
        return label_text::is_white_space(c);
    };
    std::size_t b = 0, len = 0;
    while (b < s.size() && starts_space(b, len)) b += len;
    s.remove_prefix(b);
    // From the end: step back over UTF-8 continuation bytes to a lead byte.
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        // The decoded character must end exactly at the end of the text; otherwise the tail is not
        // one whole character and trimming stops. A trailing U+00A0 is the bytes C2 A0: start
        // moves back to C2, the length is 2, and both bytes go.
        if (!starts_space(start, len) || start + len != s.size()) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

// Paints a round badge centred on the label's x, then the icon's path or, when there is no usable
// path, a plain dot in the text colour.
void draw_icon_badge(double ui, codec::Image& canvas, const scene::ExportPoi& poi,
                     const scene::LabelStyleExport& style, const label_text::LabelFaces& faces, const PoiPoints& pt) {
    const auto engine = engine_of(faces);
    const auto colours = label_colours(style);
    const double S = (style.icon_font_size > 0 ? style.icon_font_size : style.font_size) * ui;
    const IconLayout icon = icon_badge(S, ui, style.border_width, pt.lx, pt.ly);
    const std::uint32_t u = icon.border;
    const std::int32_t r = icon.radius;
    const std::uint32_t g = icon.glyph;
    const std::int32_t rd = icon.dot_radius;
    // The outer radius is the fill radius plus the border. With a fill radius of 10 and a border
    // of 2, the shape is an inner square of side 20 with corners of radius 12, which makes it a
    // circle.
    const std::int64_t ur = std::int64_t(u) + r;
    const std::int32_t cy = icon.centre_y;

    if (style.drop_shadow) {
        draw_label_box_shadow_at(canvas, engine, static_cast<float>(icon.outer_left),
                                 static_cast<float>(icon.outer_size), icon.outer_top,
                                 static_cast<std::uint32_t>(std::min<std::int64_t>(icon.outer_size, UINT32_MAX)),
                                 static_cast<float>(ur), ui, colours.bg_opacity);
    }
    raster::draw_rounded_rect_with_border_at(canvas, static_cast<float>(std::int64_t(pt.lx) - r),
                                             sat_i32(std::int64_t(cy) - r), static_cast<float>(2 * std::int64_t(r)),
                                             static_cast<std::uint32_t>(2 * std::int64_t(r)),
                                             static_cast<float>(ur), packed(colours.bg, colours.bg_alpha),
                                             packed(colours.border, colours.opacity_alpha), u);
    if (poi.symbol_d) {
        // Once a document exists, this branch ends the badge. A render that fails is noted as the
        // part "icon", and the dot is not drawn in its place.
        if (auto doc = icon_svg(*poi.symbol_d, colours.text, style.opacity)) {
            render_tile(canvas, *doc, icon.glyph_x, icon.glyph_y, g, g,
                        "Icon glyph overlay", "icon");
            return;
        }
    }
    // No usable icon: a plain dot in the text colour.
    const PackedColour c = packed(colours.text, colours.opacity_alpha);
    const std::int64_t cx = pt.lx;
    // An opaque dot can be filled with overlapping spans, since painting the same pixel twice
    // changes nothing. A translucent one needs the loop below, which visits each pixel once.
    if (colours.opacity_alpha == 255) {
        std::int64_t x = rd, y = 0, decision = 1 - std::int64_t(rd);
        auto span = [&](std::int64_t a, std::int64_t b, std::int64_t row) {
            raster::fill_circle_span(canvas, sat_i32(a), sat_i32(b), sat_i32(row), c);
        };
        // Midpoint circle: y runs up from 0 while x shrinks from the radius, and each step fills
        // four mirrored rows. With radius 3 the steps (3,0), (3,1) and (2,2) fill half-widths of
        // 3, 3, 2 and 1 for the rows 0 to 3 away from the centre.
        while (y <= x) {
            span(cx - y, cx + y, cy + x);
            span(cx - x, cx + x, cy + y);
            span(cx - y, cx + y, cy - x);
            span(cx - x, cx + x, cy - y);
            if (decision < 0) {
                decision += 2 * y + 3;
            } else {
                // The midpoint has left the circle, so x moves in by one. The term uses the old x
                // and y, so the update must come before both of them change.
                decision += 2 * (y - x) + 5;
                --x;
            }
            ++y;
        }
        return;
    }
    // A pixel belongs to the dot when its squared distance is at most the squared radius. With
    // radius 3 and dy = 2, dx = 2 gives 8 and is painted, while dx = 3 gives 13 and is not. The
    // 64-bit type keeps the squares from overflowing.
    const std::int64_t r2 = std::int64_t(rd) * rd;
    for (std::int64_t dy = -rd; dy <= rd; ++dy)
        for (std::int64_t dx = -rd; dx <= rd; ++dx)
            if (dx * dx + dy * dy <= r2) put_pixel(canvas, cx + dx, std::int64_t(cy) + dy, c);
}

}  // namespace

PackedColour packed(raster::Rgb c, std::uint8_t alpha) { return raster::pack_rgba(c.r, c.g, c.b, alpha); }

// Each colour is parsed by itself, so one unreadable value falls back alone and leaves the other
// two as set.
LabelColours label_colours(const scene::LabelStyleExport& style) {
    LabelColours c;
    c.bg = raster::parse_hex_rgb(style.bg_color).value_or(raster::kFallbackColour);
    c.text = raster::parse_hex_rgb(style.text_color).value_or(raster::kFallbackColour);
    c.border = raster::parse_hex_rgb(style.border_color).value_or(raster::kFallbackColour);
    c.opacity_alpha = alpha_of_opacity(style.opacity);
    // Without a background opacity of its own, the fill follows the label's opacity. The unrounded
    // value is kept next to bg_alpha because the shadow strength is computed from it.
    c.bg_opacity = style.bg_opacity.value_or(style.opacity);
    c.bg_alpha = alpha_of_opacity(c.bg_opacity);
    return c;
}

bool tile_fits(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return true;  // nothing to allocate
    // The sides are tested first, so the product is at most 2^30 and cannot overflow. A tile of
    // 8192 by 8192 is exactly at the pixel limit and fits; 10000 by 8000 has permitted sides but
    // too many pixels.
    return width <= kMaxTileSide && height <= kMaxTileSide && width * height <= kMaxTilePixels;
}

PoiPoints poi_points(const scene::ExportPoi& poi, double sx, double sy) {
    PoiPoints p;
    // Position and base offset are scaled and added before the single truncation, so their
    // fractions count together.
    p.bx = saturating_trunc<std::int32_t>(poi.x * sx + poi.base_offset_x * sx);
    p.by = saturating_trunc<std::int32_t>(poi.y * sy + poi.base_offset_y * sy);
    // The label offset is truncated by itself and added to the already truncated base. With a
    // scale of 1, a base of 10.6 and an offset of 5.6 give 10 and then 15, not 16. The addition
    // runs in 64 bits and is clamped back to int32.
    p.lx = sat_i32(std::int64_t(p.bx) + saturating_trunc<std::int32_t>(poi.label_offset_x * sx));
    p.ly = sat_i32(std::int64_t(p.by) + saturating_trunc<std::int32_t>(poi.label_offset_y * sy));
    // The test uses the unscaled offsets, so whether a leader is drawn does not depend on the
    // export size. An offset of exactly 1 still counts as not moved.
    p.moved = std::fabs(poi.label_offset_x) > 1 || std::fabs(poi.label_offset_y) > 1;
    return p;
}

std::optional<std::string> distance_text_of(const scene::ExportPoi& poi, const scene::LabelStyleExport& style) {
    if (!style.show_distance) return std::nullopt;
    // A supplied text wins over the number; an empty one counts as not supplied, and the distance
    // is then formatted from the style's units.
    if (poi.distance_text && !poi.distance_text->empty()) return *poi.distance_text;
    return format_label_distance(poi.distance, style.units, style.metric_km);
}

// Measures the name and, when it is shown, the distance as one line. A missing face returns the
// default layout, with zero widths and no distance, so callers must cope with a total width of 0.
MinimalLabelLayout minimal_label_layout(const scene::ExportPoi& poi, const scene::LabelStyleExport& style,
                                        const label_text::LabelFaces& faces, float size, double ui) {
    MinimalLabelLayout out;
    const auto engine = engine_of(faces);
    const std::string name = label_text::css_nowrap_text(poi.name, blink(engine), style.show_distance);
    const auto name_face = faces.at(700);
    if (!name_face) return out;
    // With the distance hidden, the name is shaped alone; gap and distance size stay 0, so the
    // total is just the name's width.
    if (!style.show_distance) {
        out.name = label_text::shape_label(name, *name_face, size);
        out.name_width = out.name.width;
        out.total_width = out.name_width;
        return out;
    }
    const auto dist_face = faces.at(400);
    if (!dist_face) return out;
    const std::string dist =
        label_text::css_nowrap_text(distance_text_of(poi, style).value_or(""), blink(engine), false);
    out.distance_size = distance_size(size, ui);
    out.gap = suffix_gap(ui);
    std::vector<label_text::LineSpan> spans(2);
    spans[0].text = name;
    // The spans point at the faces held in this function's local optionals, so they must be shaped
    // before it returns.
    spans[0].face = &*name_face;
    spans[0].size = size;
    spans[0].fallback = label_text::LabelFallback::make(spans[0].text, *name_face);
    spans[1].text = dist;
    spans[1].face = &*dist_face;
    spans[1].size = out.distance_size;
    spans[1].lead = out.gap;
    spans[1].fallback = label_text::LabelFallback::make(spans[1].text, *dist_face);
    auto pieces = label_text::shape_line(std::move(spans));
    // The line may come back with fewer pieces than spans, so both indexes are checked. Without a
    // second piece the distance stays empty.
    if (pieces.size() >= 1) out.name = std::move(pieces[0]);
    out.name_width = out.name.width;
    if (pieces.size() >= 2) {
        out.distance_width = pieces[1].width;
        out.distance = std::move(pieces[1]);
    }
    // The gap is counted once between the pieces: 60 for the name, 4 for the gap and 30 for the
    // distance make 94.
    out.total_width = out.name_width + out.gap + out.distance_width;
    return out;
}

// Handles a single pass for one point. Each pass recomputes the positions from the same inputs, so
// leader, dot and label meet without any state kept between calls. A pass value other than 0 or 1
// draws the label.
void draw_poi(double sx, double sy, double ui, codec::Image& canvas, const scene::ExportPoi& poi,
              const scene::LabelStyleExport& style, const label_text::LabelFaces& faces, int pass) {
    const PoiPoints pt = poi_points(poi, sx, sy);
    const bool minimal = style.mode == "minimal";
    if (pass == 0) {
        if (!pt.moved) return;
        std::optional<float> width;
        if (minimal) {
            // Only the minimal look hands its text width to the leader; the other looks pass no
            // width. It must be measured at the size that draw_minimal_label uses, or the leader
            // would not match the text.
            width = minimal_label_layout(poi, style, faces, minimal_size(style.font_size, ui), ui).total_width;
        }
        const auto rects = leader(style.line_width, ui, width, LeaderEnds{pt.bx, pt.by, pt.lx, pt.ly}, minimal);
        const auto colours = label_colours(style);
        // Leaders take the background colour but the label's general opacity, not the background's
        // own.
        const PackedColour c = packed(colours.bg, colours.opacity_alpha);
        if (rects.vertical)
            raster::fill_rect_aa(canvas, c, rects.vertical->x0, rects.vertical->y0, rects.vertical->x1,
                                 rects.vertical->y1);
        if (rects.horizontal)
            raster::fill_rect_aa(canvas, c, rects.horizontal->x0, rects.horizontal->y0, rects.horizontal->x1,
                                 rects.horizontal->y1);
        return;
    }
    if (pass == 1) {
        if (style.show_base_dots)
            draw_base_dot(canvas, engine_of(faces), style, kPoiDotShadow, static_cast<float>(pt.bx),
                          static_cast<float>(pt.by), ui);
        return;
    }
    if (minimal) draw_minimal_label(ui, canvas, poi, style, faces, pt);
    else if (style.mode == "icon") draw_icon_badge(ui, canvas, poi, style, faces, pt);
    else draw_boxed_label(ui, canvas, poi, style, faces, pt);
}

void draw_base_dot(codec::Image& canvas, PreviewEngine engine, const scene::LabelStyleExport& style,
                   BaseDotShadow shadow, float x, float y, double ui) {
    const std::int32_t l = base_dot_reach(engine, shadow.offset, shadow.blur, ui);
    // The tile starts l pixels left of the dot's whole-pixel position and is 2 * l + 2 wide. With
    // x = 100.5 and l = 6 it starts at 94, is 14 wide and has the dot's centre at 6.5, so the half
    // pixel is kept.
    const std::int64_t ox = std::int64_t(saturating_trunc<std::int32_t>(std::floor(x))) - l;
    const std::int64_t oy = std::int64_t(saturating_trunc<std::int32_t>(std::floor(y))) - l;
    const std::int64_t size = 2 * std::int64_t(l) + 2;
    if (size <= 0) return;
    const auto bg = raster::parse_hex_rgb(style.bg_color).value_or(raster::kFallbackColour);
    // render_tile refuses this size again and so only prints the warning and adds the note; the
    // empty document is not rendered. Returning here also avoids narrowing the size to 32 bits.
    if (!tile_fits(std::uint64_t(size), std::uint64_t(size))) {
        render_tile(canvas, "", 0, 0, std::uint64_t(size), std::uint64_t(size), "base dot overlay", "base_dot");
        return;
    }
    const auto doc = svg_overlay::svg_base_dot(
        engine, std::uint32_t(size), std::uint32_t(size), colour_hex(bg), x - static_cast<float>(ox),
        y - static_cast<float>(oy), static_cast<float>(ui), static_cast<float>(style.opacity),
        svg_overlay::ShadowSpec{shadow.offset, shadow.blur, shadow.opacity});
    render_tile(canvas, doc, sat_i32(ox), sat_i32(oy), std::uint64_t(size), std::uint64_t(size), "base dot overlay",
                "base_dot");
}

// Draws just the shadow of a box whose outer edge is given, so it has to be called before the box
// is painted.
void draw_label_box_shadow_at(codec::Image& canvas, PreviewEngine engine, float x, float w, std::int32_t y,
                              std::uint32_t h, float radius, double ui, double bg_opacity) {
    const float so = 0.375f * static_cast<float>(bg_opacity);
    // Written as negated comparisons so that a NaN width or opacity also returns here.
    if (!(w > 0) || h == 0 || !(so > 0)) return;
    const float ix = std::floor(x);
    const float fx = x - ix;
    // The fraction is added before rounding up, so the last partly covered column is included: an
    // x of 10.25 and a width of 100 need 101 columns.
    const std::uint64_t cw = saturating_trunc<std::uint32_t>(std::ceil(fx + w));
    // Three standard deviations of the 4 px blur, and 2 px.
    const float k = 14.0f;
    const std::uint64_t p = saturating_trunc<std::uint32_t>(std::ceil(k * static_cast<float>(ui)));
    const std::uint64_t c = p + 1;
    // There are p pixels of blur margin and one spare pixel on both sides. At ui = 1, p is 14 and
    // c is 15, so 101 columns give a tile 131 wide, placed at 10 - 15 = -5; the box starts at
    // 15.25 in it and thus at 10.25 on the canvas.
    const std::uint64_t tw = 2 * p + cw + 2;
    const std::uint64_t th = 2 * p + std::uint64_t(h) + 2;
    // Set when the fill lets the canvas show through. It compares the 8-bit alpha, so an opacity
    // of 0.999 gives 254 and counts as translucent.
    const bool masked = alpha_of_opacity(bg_opacity) != 255;
    if (!tile_fits(tw, th)) {
        render_tile(canvas, "", 0, 0, tw, th, "label shadow", "label_shadow");
        return;
    }
    const auto doc = svg_overlay::svg_label_box_shadow(engine, std::uint32_t(tw), std::uint32_t(th), masked,
                                                       fx + static_cast<float>(c), static_cast<float>(c), w,
                                                       static_cast<float>(h), radius, static_cast<float>(ui), so);
    render_tile(canvas, doc, sat_i32(std::int64_t(saturating_trunc<std::int32_t>(ix)) - std::int64_t(c)),
                sat_i32(std::int64_t(y) - std::int64_t(c)), tw, th, "label shadow", "label_shadow");
}

void draw_anchor_stem(codec::Image& canvas, std::int32_t x, std::int32_t y1, std::int32_t y2,
                      const scene::LabelStyleExport& style, double ui) {
    if (y1 == y2) return;
    const double w = ui * style.line_width;
    const auto colours = label_colours(style);
    // y2 may lie above or below y1, so the ends are ordered here. The width is split evenly around
    // x and may cover half pixels at the sides.
    raster::fill_rect_aa(canvas, packed(colours.bg, colours.opacity_alpha), x - w / 2.0, std::min(y1, y2),
                         x + w / 2.0, std::max(y1, y2));
}

void draw_marker_stem_and_badge(codec::Image& canvas, const scene::ExportAnchor& anchor, std::int32_t ax,
                                std::int32_t ay, const scene::LabelStyleExport& style,
                                const label_text::LabelFaces& faces, double sy, double ui) {
    const auto engine = engine_of(faces);
    const auto colours = label_colours(style);
    // The sign of the offset is kept: with ay = 300, an offset of -40 and a scale of 0.5, len is
    // -20 and the badge's bottom is at 280.
    const std::int32_t len = saturating_trunc<std::int32_t>(anchor.label_offset_y * sy);
    const std::int32_t by = sat_i32(std::int64_t(ay) + len);
    // The stem is painted before the face is looked up, so it appears even when the badge cannot
    // be drawn.
    if (len != 0) {
        const double w = style.line_width * ui;
        raster::fill_rect_aa(canvas, packed(colours.bg, colours.opacity_alpha), ax - w / 2.0, std::min(ay, by),
                             ax + w / 2.0, std::max(ay, by));
    }
    const std::string text = label_text::css_nowrap_text(anchor.name, blink(engine), false);
    const auto face = faces.at(700);
    if (!face) return;
    const float size = badge_size(style.font_size, ui);
    const ShapedText shaped = label_text::shape_label(text, *face, size);
    const auto box = label_text::line_box_of(*face, size);
    BadgeInput in;
    in.font_size = style.font_size;
    in.ui = ui;
    in.border_width = style.border_width;
    in.line_height = box.height;
    in.line_baseline = box.baseline;
    in.text_width = shaped.width;
    in.centre_x = ax;
    in.bottom_y = by;
    in.engine = engine;
    const BadgeLayout b = address_badge(in);
    raster::draw_rounded_rect_with_border_at(canvas, b.inner_left, b.inner_top, b.inner_width, b.inner_height,
                                             b.radius, packed(colours.bg, colours.bg_alpha),
                                             packed(colours.border, colours.opacity_alpha), b.border);
    label_text::draw_text_at(canvas, shaped, b.baseline_y, packed(colours.text, colours.opacity_alpha), *face,
                             b.text_x, b.size);
}

// Builds the glyph on a 24 by 24 view box, which the renderer scales to the tile. Path data that
// is empty after trimming, or has a character outside the permitted set, gives no document, and
// the badge shows its dot.
std::optional<std::string> icon_svg(std::string_view symbol_d, raster::Rgb stroke, double opacity) {
    const std::string_view d = trim_unicode_space(symbol_d);
    if (d.empty()) return std::nullopt;
    // The text goes into a quoted attribute without escaping. That works because quotes, angle
    // brackets and ampersands are not in the permitted set, so widening the set means looking at
    // this again.
    for (char c : d)
        if (!icon_path_char(c)) return std::nullopt;
    // NaN is handled first because std::clamp would hand it through unchanged and put it into the
    // document.
    const double o = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
    return fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" height=\"24\">"
        "<path d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-opacity=\"{}\" stroke-width=\"1.8\" "
        "stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>",
        d, colour_hex(stroke), metadata::format_plain_shortest(o));
}

}  // namespace vel::overlay
