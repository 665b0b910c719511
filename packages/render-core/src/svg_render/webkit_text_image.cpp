/*
 * Draws a flattened text element's glyphs into one bitmap and returns a group that can stand in
 * for the outlines. Each glyph's transform is reduced to a pixel size and rotation, which select a
 * cached rasteriser; the masks it yields are collected with colour and position, then blended
 * inside their common bounding box and encoded as PNG. Decoration lines bypass this and remain
 * paths around the image. A glyph or span that does not fit the model makes the whole call return
 * nothing, so a result never mixes bitmap glyphs with glyph outlines.
 */
#include "svg_render/webkit_text_image.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "codec/encode.h"
#include "font_db/font_face.h"
#include "raster/colour.h"
#include "svg_text/flatten.h"
#include "svg_text/font_resolver.h"
#include "text_raster/webkit_text.h"

namespace vel::svg_render {

namespace {

using svg_text::Transform;

// One glyph's mask where it lands on the canvas, and its colour.
struct Placed {
    text_raster::GlyphMask mask;
    std::int64_t x = 0, y = 0;  // canvas pixel of the mask's top-left
    raster::Rgb colour;
    // Points into the table map local to webkit_text_image, so a Placed must not outlive that
    // call.
    const std::array<std::uint8_t, 256>* table = nullptr;
    float opacity = 1;
};

// How a glyph's outline reaches the canvas: the pixel size, and the rotation
// left after it (y up); nothing for a skew, a mirror or a degenerate scale.
struct GlyphMatrix {
    float size = 0;
    double xx = 1, xy = 0, yx = 0, yy = 1;
    bool axis_aligned = true;
};

// Splits the matrix into a uniform scale and a unit rotation. With 1000 units per em and a plain
// scale of 0.01 (t.a = 0.01, t.d = -0.01), det is 0.0001, k is 0.01, the size is 10 pixels and the
// rotation is the identity.
std::optional<GlyphMatrix> glyph_matrix(const Transform& t, std::uint16_t upem) {
    // t maps font units (y up) to the canvas (y down); N maps them y up.
    const double a = t.a, b = -double(t.b), c = t.c, d = -double(t.d);
    const double det = a * d - b * c;
    // Written as a negated comparison so that a NaN determinant is refused too; a mirror gives a
    // negative one.
    if (!(det > 0) || !std::isfinite(det) || upem == 0) return std::nullopt;
    const double k = std::sqrt(det);
    GlyphMatrix m;
    m.xx = a / k;
    m.yx = b / k;
    m.xy = c / k;
    m.yy = d / k;
    // A rotation with a uniform scale only.
    if (std::fabs(m.xx - m.yy) > 1e-3 || std::fabs(m.xy + m.yx) > 1e-3) return std::nullopt;
    m.size = static_cast<float>(k * upem);
    // Skia hints and rounds rows only for axis-aligned text.
    m.axis_aligned = std::fabs(m.xy) < 1e-4 && std::fabs(m.yx) < 1e-4;
    // A half turn passes the rotation test with xy and yx near zero, but the axis-aligned path
    // sets no matrix and would draw it upright.
    if (m.axis_aligned && m.xx < 0) return std::nullopt;
    return m;
}

// Only outline glyphs: the flattened drawing must be plain paths.
bool only_paths(const svg_text::GroupNode& g) {
    return std::all_of(g.children.begin(), g.children.end(), [](const svg_text::Node& n) {
        return std::holds_alternative<svg_text::PathNode>(n.value);
    });
}

// Identifies one rasteriser. Only xx and xy are kept because glyph_matrix has already made yy
// match xx and yx match -xy within its tolerance. Floats compare exactly, so the slightest
// difference in size gives a separate entry.
struct FaceKey {
    std::uint32_t face;
    std::uint16_t weight;
    float size;
    double xx, xy;
    bool hinted;
    auto operator<=>(const FaceKey&) const = default;
};

}  // namespace

// Returns nothing when the text can't be drawn this way. The group is in the text's own
// coordinates, before abs_transform, and keeps the id of the flattened group.
std::optional<svg_text::GroupNode> webkit_text_image(const svg_text::TextElement& text,
                                                     const fonts::FontDatabase& db) {
    if (!text.flattened || !only_paths(*text.flattened)) return std::nullopt;
    const auto inverse = text.abs_transform.inverted();
    if (!inverse) return std::nullopt;
    std::map<FaceKey, std::unique_ptr<text_raster::GlyphMasks>> masks;
    // Keyed by colour without alpha. Map nodes don't move on insertion, so the pointers stored in
    // Placed stay valid as more colours arrive.
    std::map<std::uint32_t, std::array<std::uint8_t, 256>> tables;
    std::vector<Placed> placed;
    std::vector<svg_text::Node> under, over;
    for (const svg_text::Span& span : text.layouted) {
        if (!span.visible) continue;
        // One visible stroked span rejects the whole text, since the masks carry fill only.
        if (span.stroke) return std::nullopt;
        // Decoration lines stay outlines, under and over the glyphs as flattening orders them.
        auto line_node = [&](const svg_text::PathNode& line) {
            svg_text::PathNode copy = line;
            copy.rendering = text.rendering == svg_text::TextRendering::OptimizeSpeed
                                 ? svg_text::ShapeRendering::CrispEdges
                                 : svg_text::ShapeRendering::GeometricPrecision;
            return svg_text::Node{std::move(copy)};
        };
        for (const auto* line : {&span.overline, &span.underline})
            if (*line) under.push_back(line_node(**line));
        if (span.line_through) over.push_back(line_node(*span.line_through));
        if (span.positioned_glyphs.empty()) continue;
        // Comes after the decoration lines are collected, so a span without fill still contributes
        // those.
        if (!span.fill) continue;
        const auto rgb = raster::parse_hex_rgb(span.fill->paint.value);
        if (!rgb || span.fill->paint.value.empty() || span.fill->paint.value[0] != '#') return std::nullopt;
        const float opacity = std::clamp(span.fill->paint.opacity, 0.0f, 1.0f);
        const raster::PackedColour packed = raster::pack_rgba(rgb->r, rgb->g, rgb->b, 255);
        auto table = tables.try_emplace(packed & 0xFFFFFFu, text_raster::webkit_mask_table(packed)).first;
        for (const svg_text::PositionedGlyph& g : span.positioned_glyphs) {
            const Transform t = svg_text::outline_transform(g).then(text.abs_transform);
            const auto m = glyph_matrix(t, g.units_per_em);
            if (!m || !(m->size > 0)) return std::nullopt;
            FaceKey key{g.font.value, g.weight, m->size, m->xx, m->xy, m->axis_aligned};
            auto it = masks.find(key);
            if (it == masks.end()) {
                const fonts::FaceInfo* info = db.face(g.font);
                if (!info) return std::nullopt;
                auto face = fonts::FontFace::parse(info->data, info->index);
                if (!face) return std::nullopt;
                svg_text::set_weight(*face, g.weight, g.blink_metrics);
                // Read after set_weight, so the coordinates passed to the rasteriser include the
                // chosen weight.
                std::vector<fonts::AxisValue> axes;
                for (const auto& [tag, value] : face->variations()) axes.push_back({tag, value});
                auto gm = std::make_unique<text_raster::GlyphMasks>(info->data, info->index, axes, m->size,
                                                                    m->axis_aligned);
                if (!gm->ok()) return std::nullopt;
                if (!m->axis_aligned) gm->set_matrix(m->xx, m->xy, m->yx, m->yy);
                it = masks.emplace(key, std::move(gm)).first;
            }
            const svg_text::Point origin = t.apply({0, 0});
            if (!std::isfinite(origin.x) || !std::isfinite(origin.y)) return std::nullopt;
            // Skia's glyph positions: quarter pixels across; rows rounded for
            // axis-aligned text, quarter pixels down for rotated text.
            const text_raster::GlyphColumn col = text_raster::quarter_column(origin.x);
            text_raster::GlyphColumn row{};
            // Rounds halves upwards, also below zero: 10.5 gives 11 and -0.5 gives 0. The row
            // fraction stays at its zero default.
            if (m->axis_aligned) row.column = static_cast<std::int32_t>(std::floor(origin.y + 0.5f));
            else row = text_raster::quarter_column(origin.y);
            auto mk = it->second->mask(g.id, col.fraction, row.fraction);
            if (!mk) continue;  // a space
            Placed p;
            // The mask's offsets must be read here, before the mask is moved out of mk below.
            p.x = std::int64_t(col.column) + mk->left;
            p.y = std::int64_t(row.column) + mk->top;
            p.mask = std::move(*mk);
            p.colour = *rgb;
            p.table = &table->second;
            p.opacity = opacity;
            placed.push_back(std::move(p));
        }
    }
    // Text with nothing but spaces or decoration lines ends here, which also keeps the bounds
    // below from being computed from their sentinels.
    if (placed.empty()) return std::nullopt;
    std::int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (const Placed& p : placed) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x + std::int64_t(p.mask.width));
        y1 = std::max(y1, p.y + std::int64_t(p.mask.height));
    }
    // x1 and y1 are exclusive edges, so the differences are the pixel counts. Both sides are
    // limited before they are multiplied, which keeps the product far from overflow; 4096 by 2048
    // is exactly at the area limit and passes.
    const std::int64_t w = x1 - x0, h = y1 - y0;
    // A text larger than this keeps its outlines: the blend buffer holds four
    // floats per pixel (128 MB at the limit).
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || w * h > (std::int64_t(1) << 23)) return std::nullopt;
    // Premultiplied, glyph over glyph as the canvas would blend them.
    std::vector<float> acc(std::size_t(w) * std::size_t(h) * 4, 0.0f);
    for (const Placed& p : placed) {
        const float rgb[3] = {float(p.colour.r), float(p.colour.g), float(p.colour.b)};
        for (std::uint32_t y = 0; y < p.mask.height; ++y)
            for (std::uint32_t x = 0; x < p.mask.width; ++x) {
                const std::uint8_t c = p.mask.coverage[std::size_t(y) * p.mask.width + x];
                if (!c) continue;
                // Coverage goes through the colour's table before opacity scales it, giving an
                // alpha from 0 to 1.
                const float a = float((*p.table)[c]) / 255.0f * p.opacity;
                float* px = &acc[(std::size_t(p.y - y0 + y) * std::size_t(w) + std::size_t(p.x - x0 + x)) * 4];
                // Source-over in placement order. Colour channels hold 0 to 255 times alpha, while
                // alpha itself stays within 0 to 1: two overlapping glyphs at 0.5 leave 0.5 + 0.5
                // * 0.5 = 0.75.
                for (int k = 0; k < 3; ++k) px[k] = rgb[k] * a + px[k] * (1.0f - a);
                px[3] = a + px[3] * (1.0f - a);
            }
    }
    codec::Image img = codec::Image::blank(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 4);
    for (std::size_t i = 0; i < std::size_t(w) * std::size_t(h); ++i) {
        const float a = acc[i * 4 + 3];
        if (!(a > 0)) continue;
        // PNG stores straight alpha, so the colour is divided back out: a channel of 200 at alpha
        // 0.5 was accumulated as 100 and returns to 200. Pixels with zero alpha were skipped
        // above, which avoids dividing by zero.
        for (int k = 0; k < 3; ++k)
            img.pixels[i * 4 + k] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[i * 4 + k] / a), 0L, 255L));
        img.pixels[i * 4 + 3] = static_cast<std::uint8_t>(std::clamp(std::lround(a * 255.0f), 0L, 255L));
    }
    auto png = codec::encode_png(img);
    if (!png) return std::nullopt;
    svg_text::ImageNode image;
    image.png = std::move(*png);
    image.width = static_cast<float>(w);
    image.height = static_cast<float>(h);
    // Places the bitmap at its canvas pixel, then undoes abs_transform. Applying abs_transform to
    // the group later cancels the inverse, so image pixels land one to one on canvas pixels.
    image.transform = Transform::translate(static_cast<float>(x0), static_cast<float>(y0)).then(*inverse);
    svg_text::GroupNode group;
    group.id = text.flattened->id;
    group.children = std::move(under);
    // Child order is paint order: overlines and underlines first, then the glyphs, then
    // line-throughs.
    group.children.push_back(svg_text::Node{std::move(image)});
    for (auto& n : over) group.children.push_back(std::move(n));
    return group;
}

}  // namespace vel::svg_render
