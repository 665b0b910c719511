#include "overlay/boundary_shapes.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/svg_number_forms.h"
#include "svg_overlay/xml_escape.h"
#include "svg_render/render.h"
#include "svg_render/svg_tree.h"

namespace vel::overlay {

namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
using svg_overlay::BoundarySegment;

// Traces the path as the SVG renderer does: quadratics as the cubics that
// follow the same curve, closed at the end.
void trace(cairo_t* cr, const std::vector<BoundarySegment>& segments) {
    cairo_new_path(cr);
    double px = 0, py = 0;
    for (const auto& s : segments) {
        switch (s.kind) {
            case BoundarySegment::Kind::Move: cairo_move_to(cr, s.x, s.y); break;
            case BoundarySegment::Kind::Line: cairo_line_to(cr, s.x, s.y); break;
            case BoundarySegment::Kind::Quad:
                cairo_curve_to(cr, px + 2.0 / 3.0 * (s.cx - px), py + 2.0 / 3.0 * (s.cy - py),
                               s.x + 2.0 / 3.0 * (s.cx - s.x), s.y + 2.0 / 3.0 * (s.cy - s.y), s.x, s.y);
                break;
        }
        px = s.x, py = s.y;
    }
    cairo_close_path(cr);
}

// Traces only the pieces of the path that come within `reach` of the box, as
// open runs; true when that is every piece (then the closed path is traced).
// With round joins and caps an outline is the union of its pieces' own
// outlines, so the box shows the same outline.
bool trace_near(cairo_t* cr, const std::vector<BoundarySegment>& segments, const CoveredTiles::Box& box, double reach) {
    cairo_new_path(cr);
    bool all = true, open = false;
    double sx = 0, sy = 0, px = 0, py = 0;
    auto piece = [&](const BoundarySegment& s) {
        double x0 = std::min(px, s.x), x1 = std::max(px, s.x), y0 = std::min(py, s.y), y1 = std::max(py, s.y);
        if (s.kind == BoundarySegment::Kind::Quad)
            x0 = std::min(x0, s.cx), x1 = std::max(x1, s.cx), y0 = std::min(y0, s.cy), y1 = std::max(y1, s.cy);
        const bool near = x1 + reach >= box.x0 && x0 - reach <= box.x1 && y1 + reach >= box.y0 && y0 - reach <= box.y1;
        if (!near) {
            all = false, open = false;
        } else {
            if (!open) cairo_move_to(cr, px, py);
            open = true;
            if (s.kind == BoundarySegment::Kind::Quad)
                cairo_curve_to(cr, px + 2.0 / 3.0 * (s.cx - px), py + 2.0 / 3.0 * (s.cy - py),
                               s.x + 2.0 / 3.0 * (s.cx - s.x), s.y + 2.0 / 3.0 * (s.cy - s.y), s.x, s.y);
            else
                cairo_line_to(cr, s.x, s.y);
        }
        px = s.x, py = s.y;
    };
    for (const auto& s : segments) {
        if (s.kind == BoundarySegment::Kind::Move) {
            sx = px = s.x, sy = py = s.y;
            open = false;
            continue;
        }
        piece(s);
    }
    piece(BoundarySegment{BoundarySegment::Kind::Line, sx, sy});
    if (all) trace(cr, segments);
    return all;
}

void set_source(cairo_t* cr, Premultiplied c) {
    // Cairo premultiplies again; dividing first gives back these bytes exactly.
    const double a = c.a / 255.0;
    cairo_set_source_rgba(cr, c.r / double(c.a), c.g / double(c.a), c.b / double(c.a), a);
}

// The coverage lines of one tile: 4 lines a pixel (both tile edges included),
// each split into cells of 1/8 pixel, a bit set once the cell is covered.
constexpr std::uint32_t kLinesPerPixel = 4;
constexpr std::uint32_t kCellsPerPixel = 8;
constexpr std::uint32_t kLines = kCoveredTile * kLinesPerPixel + 1;
constexpr std::uint32_t kWords = kCoveredTile * kCellsPerPixel / 64;
static_assert(kWords * 64 == kCoveredTile * kCellsPerPixel);
using TileLines = std::array<std::uint64_t, kLines * kWords>;

void set_cells(std::uint64_t* line, std::uint32_t c0, std::uint32_t c1) {
    for (std::uint32_t w = c0 / 64; w * 64 < c1; ++w) {
        const std::uint32_t lo = std::max(c0, w * 64) - w * 64, hi = std::min(c1, w * 64 + 64) - w * 64;
        const std::uint64_t bits = hi - lo == 64 ? ~std::uint64_t(0) : ((std::uint64_t(1) << (hi - lo)) - 1) << lo;
        line[w] |= bits;
    }
}

// Where the horizontal line at y meets the points within `rho` of the segment
// a-b (a convex shape, so one interval); false when it does not.
bool capsule_span(double ax, double ay, double bx, double by, double rho, double y, double& lo, double& hi) {
    lo = INFINITY, hi = -INFINITY;
    auto take = [&](double l, double h) {
        if (l > h) return;
        lo = std::min(lo, l), hi = std::max(hi, h);
    };
    for (const auto& [px, py] : {std::pair{ax, ay}, std::pair{bx, by}}) {
        const double dy = y - py;
        if (std::abs(dy) <= rho) {
            const double half = std::sqrt(rho * rho - dy * dy);
            take(px - half, px + half);
        }
    }
    const double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
    if (len > 0) {
        const double ux = dx / len, uy = dy / len;
        // Along the segment: 0 <= (x - ax)·ux + (y - ay)·uy <= len.
        double l1 = -INFINITY, h1 = INFINITY;
        const double along = (y - ay) * uy;
        if (ux != 0) {
            const double e0 = ax + (0 - along) / ux, e1 = ax + (len - along) / ux;
            l1 = std::min(e0, e1), h1 = std::max(e0, e1);
        } else if (along < 0 || along > len) {
            return lo <= hi;
        }
        // Across it: |(y - ay)·ux - (x - ax)·uy| <= rho.
        double l2 = -INFINITY, h2 = INFINITY;
        const double across = (y - ay) * ux;
        if (uy != 0) {
            const double e0 = ax + (across - rho) / uy, e1 = ax + (across + rho) / uy;
            l2 = std::min(e0, e1), h2 = std::max(e0, e1);
        } else if (std::abs(across) > rho) {
            return lo <= hi;
        }
        take(std::max(l1, l2), std::min(h1, h2));
    }
    return lo <= hi;
}

}  // namespace

Result<BoundaryPaints> boundary_paints(const BoundaryLook& look) {
    BoundaryPaints out;
    const bool outside = look.outside_opacity > 0 && !look.outside_color.empty();
    const bool fill = look.fill_opacity > 0 && !look.fill_color.empty();
    const bool stroke = look.stroke_width > 0 && !look.stroke_color.empty();
    if (!outside && !fill && !stroke) return out;
    // One pixel painted by each part with its own colour text, as the
    // boundary document would write it: the renderer decides what the text
    // means (named colours, alpha, "none", or the default for a text it
    // cannot read).
    std::string doc = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 5 1\">\n";
    if (outside)
        doc += "<rect x=\"0\" y=\"0\" width=\"1\" height=\"1\" fill=\"" + svg_overlay::xml_escape(look.outside_color) +
               "\" fill-opacity=\"" + svg_overlay::fmt_f32(look.outside_opacity) + "\"/>\n";
    if (fill)
        doc += "<rect x=\"2\" y=\"0\" width=\"1\" height=\"1\" fill=\"" + svg_overlay::xml_escape(look.fill_color) +
               "\" fill-opacity=\"" + svg_overlay::fmt_f32(look.fill_opacity) + "\"/>\n";
    if (stroke)
        doc += "<path d=\"M4.5,0V1\" fill=\"none\" stroke=\"" + svg_overlay::xml_escape(look.stroke_color) +
               "\" stroke-width=\"1\"/>\n";
    doc += "</svg>";
    VEL_TRY(auto tree, svg_render::SvgTree::load(doc));
    VEL_TRY(auto pixmap, svg_render::render_tree(tree, 5, 1));
    auto at = [&](std::size_t x) -> std::optional<Premultiplied> {
        const std::uint8_t* p = pixmap.pixels.data() + x * 4;
        if (p[3] == 0) return std::nullopt;
        return Premultiplied{p[0], p[1], p[2], p[3]};
    };
    if (outside) out.outside = at(0);
    if (fill) out.fill = at(2);
    if (stroke) out.stroke = at(4);
    return out;
}

std::vector<BoundarySegment> drawn_segments(const std::vector<std::pair<std::int32_t, std::int32_t>>& points,
                                            const std::vector<bool>& smooth) {
    std::vector<svg_overlay::PointD> pts;
    pts.reserve(points.size());
    for (const auto& [x, y] : points) pts.emplace_back(double(x), double(y));
    auto segments = svg_overlay::boundary_segments(pts, smooth);
    // Whole numbers read back as they are; the rest as their two-decimal text.
    auto two_decimals = [](double& v) {
        if (v != std::trunc(v)) v = std::strtod(svg_overlay::fmt2(v).c_str(), nullptr);
    };
    for (auto& s : segments) {
        two_decimals(s.x), two_decimals(s.y);
        if (s.kind == BoundarySegment::Kind::Quad) two_decimals(s.cx), two_decimals(s.cy);
    }
    return segments;
}

std::vector<CoveredTiles::Box> CoveredTiles::open_boxes(std::uint32_t width, std::uint32_t height) const {
    // Each box costs cairo a pass over the whole path: past this many, one
    // box per row of tiles.
    constexpr std::size_t kMaxRuns = 256;
    std::vector<Box> runs, rows_spans;
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::int32_t y0 = std::int32_t(r * kCoveredTile), y1 = std::int32_t(std::min((r + 1) * kCoveredTile, height));
        Box span{std::int32_t(width), y0, 0, y1};
        for (std::uint32_t c = 0; c < columns; ++c) {
            if (at(c, r)) continue;
            const std::int32_t x0 = std::int32_t(c * kCoveredTile), x1 = std::int32_t(std::min((c + 1) * kCoveredTile, width));
            if (!runs.empty() && runs.back().y0 == y0 && runs.back().x1 == x0)
                runs.back().x1 = x1;
            else
                runs.push_back({x0, y0, x1, y1});
            span.x0 = std::min(span.x0, x0), span.x1 = std::max(span.x1, x1);
        }
        if (span.x1 > span.x0) rows_spans.push_back(span);
    }
    return runs.size() <= kMaxRuns ? runs : rows_spans;
}

CoveredTiles covered_by_outline(const std::vector<BoundarySegment>& segments, double width, std::uint32_t canvas_width,
                                std::uint32_t canvas_height) {
    CoveredTiles out;
    out.columns = (canvas_width + kCoveredTile - 1) / kCoveredTile;
    out.rows = (canvas_height + kCoveredTile - 1) / kCoveredTile;
    out.covered.assign(std::size_t(out.columns) * out.rows, 0);
    // Every point within rho of a segment lies inside cairo's outline: its
    // pen's polygon may fall 0.1 px (its tolerance) inside the round ends,
    // a point between two lines lies within 1/8 px of one, and the path's
    // fixed-point vertices may move a little.
    const double rho = width / 2 - 0.1 - 0.5 / kLinesPerPixel - 0.02;
    if (!(rho > 0) || out.covered.empty()) return out;

    std::vector<std::uint32_t> slot(out.covered.size(), 0);  // 0: untouched, else index + 1 into lines
    std::vector<TileLines> lines;
    auto open_tile = [&](std::uint32_t c, std::uint32_t r) -> TileLines& {
        std::uint32_t& s = slot[std::size_t(r) * out.columns + c];
        if (s == 0) {
            TileLines fresh{};
            // Lines and cells beyond the canvas need no cover.
            const std::uint32_t cells = std::min(kCoveredTile, canvas_width - c * kCoveredTile) * kCellsPerPixel;
            const std::uint32_t used = std::min(kCoveredTile, canvas_height - r * kCoveredTile) * kLinesPerPixel + 1;
            for (std::uint32_t k = 0; k < kLines; ++k)
                set_cells(fresh.data() + k * kWords, k < used ? cells : 0, kCoveredTile * kCellsPerPixel);
            lines.push_back(fresh);
            s = std::uint32_t(lines.size());
        }
        return lines[s - 1];
    };
    auto mark = [&](std::uint32_t c, std::uint32_t r, double ax, double ay, double bx, double by) {
        TileLines& tile = open_tile(c, r);
        const double tx = double(c) * kCoveredTile, ty = double(r) * kCoveredTile;
        const double y_lo = std::min(ay, by) - rho, y_hi = std::max(ay, by) + rho;
        const int k0 = std::max(0, int(std::ceil((y_lo - ty) * kLinesPerPixel)));
        const int k1 = std::min(int(kLines) - 1, int(std::floor((y_hi - ty) * kLinesPerPixel)));
        for (int k = k0; k <= k1; ++k) {
            double lo = 0, hi = 0;
            if (!capsule_span(ax, ay, bx, by, rho, ty + double(k) / kLinesPerPixel, lo, hi)) continue;
            const double first = std::ceil((lo - tx) * kCellsPerPixel), last = std::floor((hi - tx) * kCellsPerPixel);
            const double full = kCoveredTile * kCellsPerPixel;
            const auto c0 = std::uint32_t(std::clamp(first, 0.0, full));
            const auto c1 = std::uint32_t(std::clamp(last, 0.0, full));
            if (c1 > c0) set_cells(tile.data() + std::size_t(k) * kWords, c0, c1);
        }
        if (std::all_of(tile.begin(), tile.end(), [](std::uint64_t w) { return w == ~std::uint64_t(0); })) {
            out.covered[std::size_t(r) * out.columns + c] = 1;
            ++out.count;
        }
    };
    // Each straight segment visits the tiles its widened shape reaches, band by
    // band; curved pieces are left out, which only leaves tiles uncounted.
    auto segment = [&](double ax, double ay, double bx, double by) {
        if (ax == bx && ay == by) return;
        const double band = kCoveredTile;
        const double y_lo = std::min(ay, by) - rho, y_hi = std::max(ay, by) + rho;
        const auto r0 = std::int64_t(std::max(0.0, std::floor(y_lo / band)));
        const auto r1 = std::min<std::int64_t>(out.rows - 1, std::int64_t(std::floor(y_hi / band)));
        for (std::int64_t r = r0; r <= r1; ++r) {
            // The part of the segment within rho of this band, widened by rho.
            double t0 = 0, t1 = 1;
            if (by != ay) {
                const double e0 = (double(r) * band - rho - ay) / (by - ay);
                const double e1 = (double(r + 1) * band + rho - ay) / (by - ay);
                t0 = std::max(0.0, std::min(e0, e1)), t1 = std::min(1.0, std::max(e0, e1));
                if (t0 > t1) continue;
            }
            const double xa = ax + t0 * (bx - ax), xb = ax + t1 * (bx - ax);
            const auto c0 = std::int64_t(std::max(0.0, std::floor((std::min(xa, xb) - rho) / band)));
            const auto c1 = std::min<std::int64_t>(out.columns - 1, std::int64_t(std::floor((std::max(xa, xb) + rho) / band)));
            for (std::int64_t c = c0; c <= c1; ++c)
                if (!out.covered[std::size_t(r) * out.columns + std::size_t(c)])
                    mark(std::uint32_t(c), std::uint32_t(r), ax, ay, bx, by);
        }
    };
    double sx = 0, sy = 0, px = 0, py = 0;
    for (const auto& s : segments) {
        if (s.kind == BoundarySegment::Kind::Move) {
            sx = s.x, sy = s.y;
        } else if (s.kind == BoundarySegment::Kind::Line) {
            segment(px, py, s.x, s.y);
        }
        px = s.x, py = s.y;
    }
    if (!segments.empty()) segment(px, py, sx, sy);
    return out;
}

Result<void> draw_boundary_shapes(codec::Image& canvas, const std::vector<BoundarySegment>& segments,
                                  const BoundaryLook& look, const BoundaryPaints& paints, const CoveredTiles* covered) {
    const std::uint32_t width = canvas.width, height = canvas.height;
    if (width == 0 || height == 0) return {};
    if (width > svg_render::kMaxPixmapSide || height > svg_render::kMaxPixmapSide ||
        std::uint64_t{width} * height > svg_render::kMaxPixmapPixels)
        return err("Could not allocate overlay pixmap " + std::to_string(width) + "\u00d7" + std::to_string(height));
    if (!paints.outside && !paints.fill && !paints.stroke) return {};
    if (segments.empty()) return {};

    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height)), &cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return err("Could not allocate overlay pixmap " + std::to_string(width) + "\u00d7" + std::to_string(height));
    Context cr(cairo_create(surface.get()), &cairo_destroy);
    const auto boxes = covered && covered->count > 0
                           ? covered->open_boxes(width, height)
                           : std::vector<CoveredTiles::Box>{{0, 0, std::int32_t(width), std::int32_t(height)}};
    for (const auto& box : boxes) {
        const int bw = box.x1 - box.x0, bh = box.y1 - box.y0;
        cairo_save(cr.get());
        cairo_rectangle(cr.get(), box.x0, box.y0, bw, bh);
        cairo_clip(cr.get());
        if (paints.outside) {
            // The wash goes through the path's mask: white everywhere, the
            // path black, its luminance as the wash's alpha.
            Surface mask(cairo_image_surface_create(CAIRO_FORMAT_A8, bw, bh), &cairo_surface_destroy);
            if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS)
                return err("Could not allocate overlay pixmap " + std::to_string(width) + "\u00d7" +
                           std::to_string(height));
            {
                Context mc(cairo_create(mask.get()), &cairo_destroy);
                cairo_translate(mc.get(), -box.x0, -box.y0);
                cairo_set_source_rgba(mc.get(), 1, 1, 1, 1);
                trace(mc.get(), segments);
                cairo_set_fill_rule(mc.get(), CAIRO_FILL_RULE_WINDING);
                cairo_fill(mc.get());
            }
            cairo_surface_flush(mask.get());
            unsigned char* m = cairo_image_surface_get_data(mask.get());
            const int stride = cairo_image_surface_get_stride(mask.get());
            for (int y = 0; y < bh; ++y)
                for (int x = 0; x < bw; ++x) m[std::size_t(y) * stride + x] ^= 0xFF;
            cairo_surface_mark_dirty(mask.get());
            set_source(cr.get(), *paints.outside);
            cairo_mask_surface(cr.get(), mask.get(), box.x0, box.y0);
        }
        if (paints.fill) {
            trace(cr.get(), segments);
            set_source(cr.get(), *paints.fill);
            cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr.get());
        }
        if (paints.stroke) {
            // Within an open box of a tangle only the nearby pieces matter.
            if (boxes.size() == 1 && box.x0 == 0 && box.y0 == 0 && box.x1 == std::int32_t(width) &&
                box.y1 == std::int32_t(height))
                trace(cr.get(), segments);
            else
                trace_near(cr.get(), segments, box, look.stroke_width / 2 + 2);
            set_source(cr.get(), *paints.stroke);
            cairo_set_line_width(cr.get(), look.stroke_width);
            cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
            cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr.get());
        }
        cairo_restore(cr.get());
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            return err(std::string("SVG overlay rendering failed: ") + cairo_status_to_string(cairo_status(cr.get())));
    }
    cairo_surface_flush(surface.get());

    // Cairo's native-endian ARGB words to bytes R, G, B, A (both premultiplied);
    // a covered tile is the outline's colour throughout.
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    svg_render::Pixmap pm{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = data + std::size_t(y) * stride;
        std::uint8_t* o = pm.pixels.data() + std::size_t(y) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x, o += 4) {
            if (covered && covered->count > 0 && paints.stroke &&
                covered->at(x / kCoveredTile, y / kCoveredTile)) {
                o[0] = paints.stroke->r, o[1] = paints.stroke->g, o[2] = paints.stroke->b, o[3] = paints.stroke->a;
                continue;
            }
            std::uint32_t v;
            std::memcpy(&v, row + std::size_t(x) * 4, 4);
            o[0] = std::uint8_t(v >> 16), o[1] = std::uint8_t(v >> 8), o[2] = std::uint8_t(v), o[3] = std::uint8_t(v >> 24);
        }
    }
    svg_render::alpha_blit(canvas, pm, 0, 0);
    return {};
}

}  // namespace vel::overlay
