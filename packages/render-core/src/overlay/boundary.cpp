/*
 * Draws a closed outline over an RGBA canvas in two passes. Pass 0 scales the points to output
 * pixels, thins them, blends a blurred or grey copy of the photo in outside the outline, then
 * hands the same segments to the shape drawing; any other pass renders only the attached texts.
 * The effect needs two planes, an RGB copy of the whole canvas and a one-byte coverage mask, which
 * are mixed by integer arithmetic. For a heavily self-crossing outline with an opaque stroke, the
 * tiles the stroke hides are worked out first, because both the mask and the shapes skip them.
 */
#include "overlay/boundary.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>

#include "common/numeric.h"
#include "overlay/boundary_shapes.h"
#include "overlay/label_notes.h"
#include "raster/blur.h"
#include "svg_overlay/boundary_path.h"
#include "svg_overlay/documents.h"
#include "svg_overlay/text_items.h"
#include "svg_render/render.h"

namespace vel::overlay {

namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// Division by the box size, exact for every sum a box of 8-bit values can
// reach: multiply by the rounded-up reciprocal and keep the high word.
struct Divider {
    std::uint64_t m;
    // For a divisor that is not a power of two this is 2^64 / d rounded up. The divisor must not
    // be 1, where the sum wraps to 0 and every quotient would be 0; the box passes return early
    // for r == 0, so they pass only odd divisors from 3 up.
    explicit Divider(std::uint32_t d) : m(~std::uint64_t(0) / d + 1) {}
    std::uint8_t operator()(std::uint64_t n) const {
        // The 128-bit product keeps the high word intact. The quotient fits a byte because the
        // callers pass at most 255 * d + d / 2, which divides down to 255.
        return std::uint8_t(static_cast<std::uint64_t>((static_cast<unsigned __int128>(n) * m) >> 64));
    }
};

// One box pass along the rows of a packed RGB plane; the window is clamped to
// the row, so the edge pixel repeats.
void box_rows(std::vector<std::uint8_t>& px, std::uint32_t width, std::uint32_t height, std::uint32_t r,
              std::vector<std::uint8_t>& line) {
    // A zero radius would ask for a divisor of 1, and a zero width would give the clamp below an
    // upper bound of -1, under its lower bound.
    if (r == 0 || width == 0) return;
    const std::uint32_t d = 2 * r + 1;
    const Divider div(d);
    const std::size_t stride = std::size_t(width) * 3;
    const std::int64_t last = std::int64_t(width) - 1;
    line.resize(stride);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = px.data() + std::size_t(y) * stride;
        // The row is overwritten in place while the window still reads pixels to the left of x, so
        // the sums are fed from a copy.
        std::copy(row, row + stride, line.begin());
        const std::uint8_t* in = line.data();
        std::uint32_t s0 = 0, s1 = 0, s2 = 0;
        // Fills the window for x = 0, so the first pixel is counted r + 1 times. With r = 1 and
        // values 10, 20, 60 the sum starts at 10 + 10 + 20 = 40.
        for (std::int64_t x = -std::int64_t(r); x <= std::int64_t(r); ++x) {
            const std::size_t i = std::size_t(std::clamp<std::int64_t>(x, 0, last)) * 3;
            s0 += in[i], s1 += in[i + 1], s2 += in[i + 2];
        }
        for (std::int64_t x = 0; x <= last; ++x) {
            std::uint8_t* o = row + std::size_t(x) * 3;
            // Adding d / 2 before the division rounds to nearest: the sum 40 with d = 3 gives 41 /
            // 3 = 13.
            o[0] = div(s0 + d / 2), o[1] = div(s1 + d / 2), o[2] = div(s2 + d / 2);
            // Slides the window by one pixel: the entering index stops at the last pixel and the
            // leaving one at the first, matching the clamped start. For 10, 20, 60 the sum goes
            // 40, then 40 + 60 - 10 = 90, then 90 + 60 - 10 = 140, giving 13, 30 and 47.
            const std::size_t a = std::size_t(std::min<std::int64_t>(x + r + 1, last)) * 3;
            const std::size_t b = std::size_t(std::max<std::int64_t>(x - r, 0)) * 3;
            s0 += in[a], s1 += in[a + 1], s2 += in[a + 2];
            s0 -= in[b], s1 -= in[b + 1], s2 -= in[b + 2];
        }
    }
}

// One box pass down the columns, kept row by row with a running sum per
// column so memory is walked in order.
void box_columns(std::vector<std::uint8_t>& px, std::uint32_t width, std::uint32_t height, std::uint32_t r,
                 std::vector<std::uint8_t>& copy, std::vector<std::uint32_t>& sums) {
    if (r == 0 || height == 0) return;
    const std::uint32_t d = 2 * r + 1;
    const Divider div(d);
    const std::size_t stride = std::size_t(width) * 3;
    // The whole plane is copied, since output rows replace input rows that later windows still
    // have to subtract.
    copy.assign(px.begin(), px.end());
    sums.assign(stride, 0);
    // Rows above the top or below the bottom read as the nearest edge row, as the clamped index
    // does in box_rows.
    auto row_of = [&](std::int64_t y) {
        y = std::clamp<std::int64_t>(y, 0, std::int64_t(height) - 1);
        return copy.data() + std::size_t(y) * stride;
    };
    for (std::int64_t y = -std::int64_t(r); y <= std::int64_t(r); ++y) {
        const std::uint8_t* s = row_of(y);
        for (std::size_t i = 0; i < stride; ++i) sums[i] += s[i];
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* out = px.data() + std::size_t(y) * stride;
        for (std::size_t i = 0; i < stride; ++i) out[i] = div(sums[i] + d / 2);
        const std::uint8_t* add = row_of(std::int64_t(y) + r + 1);
        const std::uint8_t* sub = row_of(std::int64_t(y) - r);
        // Adding before subtracting keeps the unsigned sum from dipping below zero; the subtracted
        // row is part of the current window.
        for (std::size_t i = 0; i < stride; ++i) sums[i] = sums[i] + add[i] - sub[i];
    }
}

// The effect image's colour as a packed RGB plane (alpha never takes part).
std::vector<std::uint8_t> effect_rgb(const codec::Image& canvas, bool blur, bool bw, float radius) {
    const std::size_t n = std::size_t(canvas.width) * canvas.height;
    std::vector<std::uint8_t> rgb(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = canvas.pixels.data() + i * 4;
        rgb[i * 3] = p[0], rgb[i * 3 + 1] = p[1], rgb[i * 3 + 2] = p[2];
    }
    // Each radius gives one full box blur, rows then columns, and its output is the input of the
    // next. The scratch buffers are shared between the rounds to avoid allocating them again.
    if (blur && n > 0) {
        std::vector<std::uint8_t> line, copy;
        std::vector<std::uint32_t> sums;
        for (std::uint32_t r : raster::box_radii_for_sigma(radius)) {
            // A radius beyond the image adds nothing but edge repeats.
            box_rows(rgb, canvas.width, canvas.height, std::min(r, canvas.width), line);
            // Capping the radius also limits the starting loop to 2 * height + 1 rows and bounds
            // the size of the column sums.
            box_columns(rgb, canvas.width, canvas.height, std::min(r, canvas.height), copy, sums);
        }
    }
    // Grey is taken after the blur, so with both effects on it is the blurred colour that is
    // weighted.
    if (bw) {
        for (std::size_t i = 0; i < n; ++i) {
            std::uint8_t* p = rgb.data() + i * 3;
            // The weights apply to the stored bytes directly, with no conversion to linear light:
            // pure red 255 gives about 54. They add up to 1, so the clamp only catches float
            // rounding at the ends.
            const float l = 0.2126f * float(p[0]) + 0.7152f * float(p[1]) + 0.0722f * float(p[2]);
            p[0] = p[1] = p[2] = saturating_round<std::uint8_t>(std::fmin(std::fmax(l, 0.0f), 255.0f));
        }
    }
    return rgb;
}

void mix_rgb(codec::Image& canvas, const std::vector<std::uint8_t>& rgb, const std::vector<std::uint8_t>& mask) {
    const std::size_t n = std::size_t(canvas.width) * canvas.height;
    // Planes that do not match the canvas leave it untouched, which also protects the indexing
    // below.
    if (mask.size() != n || rgb.size() != n * 3) return;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t c = mask[i];
        // Full coverage would give the canvas value back anyway, (p * 255 + 127) / 255 = p, so
        // skipping only saves work.
        if (c == 255) continue;
        std::uint8_t* p = canvas.pixels.data() + i * 4;
        const std::uint8_t* e = rgb.data() + i * 3;
        // The 127 rounds to nearest. Canvas 200, effect 100 and c = 64 give (12800 + 19100 + 127)
        // / 255 = 125. Alpha, the fourth byte, is left alone.
        for (int k = 0; k < 3; ++k) p[k] = std::uint8_t((p[k] * c + e[k] * (255 - c) + 127) / 255);
    }
}

}  // namespace

DrawnBoundary simplify_boundary(const std::vector<std::pair<std::int32_t, std::int32_t>>& points,
                                const std::vector<bool>& smooth, double tolerance, bool keep_smooth) {
    const std::size_t n = points.size();
    // A flag list shorter than the points is allowed; the points past its end count as sharp
    // corners.
    auto is_smooth = [&](std::size_t i) { return i < smooth.size() && smooth[i]; };
    DrawnBoundary out;
    out.tolerance = tolerance;
    // With three points or fewer, dropping one would leave no area, so the outline is passed
    // through.
    if (n < 4) {
        out.points = points;
        for (std::size_t i = 0; i < n; ++i) out.smooth.push_back(is_smooth(i));
        return out;
    }
    // A smooth corner's curve is shaped by both neighbours: all three stay.
    std::vector<char> pinned(n, 0);
    // The neighbours wrap around the ends, so a smooth vertex 0 also pins the last vertex and
    // vertex 1.
    if (keep_smooth)
        for (std::size_t i = 0; i < n; ++i)
            if (is_smooth(i)) pinned[i] = pinned[(i + n - 1) % n] = pinned[(i + 1) % n] = 1;
    const double tol2 = tolerance * tolerance;
    // Squared distance of vertex k from the chord a-b.
    auto off_chord = [&](std::size_t a, std::size_t b, std::size_t k) {
        const double ax = points[a].first, ay = points[a].second;
        const double dx = points[b].first - ax, dy = points[b].second - ay;
        const double px = points[k].first - ax, py = points[k].second - ay;
        const double len2 = dx * dx + dy * dy;
        // The clamp measures to the chord as a finite piece, so a spike that runs past an end and
        // doubles back is not taken for a point on it. A chord of zero length, such as vertex 0
        // back to itself, measures the distance to that single point.
        const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
        const double ex = px - t * dx, ey = py - t * dy;
        return ex * ex + ey * ey;
    };
    // Greedy: from each kept vertex, the longest run (bounded, so a straight
    // run of a million points costs no more than a bent one) whose skipped
    // vertices all lie within the tolerance of the chord. Index n stands for
    // vertex 0, which closes the outline.
    constexpr std::size_t kRun = 64;
    // Vertex 0 is kept unconditionally, as the start of the first chord and the end of the closing
    // one.
    out.points.push_back(points[0]);
    out.smooth.push_back(is_smooth(0));
    // Example with tolerance 0.1: (0,0), (5,0), (10,0), (10,10), (0,10). The chord from vertex 0
    // to 2 passes through vertex 1, so end becomes 2; the chord to vertex 3 leaves vertex 1 at
    // squared distance 12.5, over 0.01, and the search stops. The result is vertices 0, 2, 3 and
    // 4.
    for (std::size_t a = 0;;) {
        std::size_t end = a + 1;
        for (std::size_t j = a + 2; j <= std::min(n, a + kRun); ++j) {
            // Going on to j would skip vertex j - 1, and so would each longer chord, so a pinned
            // vertex ends the run.
            if (pinned[j - 1]) break;
            bool close = true;
            for (std::size_t k = a + 1; k < j && close; ++k) close = off_chord(a, j % n, k) <= tol2;
            if (!close) break;
            end = j;
        }
        // Reaching n means the last chord closes on vertex 0, which is already in the output and
        // must not be added twice.
        if (end >= n) break;
        out.points.push_back(points[end]);
        out.smooth.push_back(is_smooth(end));
        a = end;
    }
    return out;
}

double estimated_crossings(const std::vector<std::pair<std::int32_t, std::int32_t>>& points) {
    const std::size_t n = points.size();
    if (n < 3) return 0;
    double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
    for (const auto& [x, y] : points) {
        minx = std::min(minx, double(x)), maxx = std::max(maxx, double(x));
        miny = std::min(miny, double(y)), maxy = std::max(maxy, double(y));
    }
    constexpr int kGrid = 64;
    // An outline flat in one direction still gets cells of positive size, as the divisions below
    // need.
    const double cw = std::max(maxx - minx, 1.0) / kGrid, ch = std::max(maxy - miny, 1.0) / kGrid;
    // Per cell: the length of all pieces and the sum of each edge's own
    // squared length there, so that an edge is not counted as crossing itself.
    std::vector<double> length(kGrid * kGrid, 0.0), own(kGrid * kGrid, 0.0);
    auto cell = [&](double x, double y) {
        // A point on the far edge of the extent computes to index 64, so it is pulled back into
        // the last cell.
        const int cx = std::clamp(int((x - minx) / cw), 0, kGrid - 1);
        const int cy = std::clamp(int((y - miny) / ch), 0, kGrid - 1);
        return std::size_t(cy) * kGrid + std::size_t(cx);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const double ax = points[i].first, ay = points[i].second;
        const double dx = points[(i + 1) % n].first - ax, dy = points[(i + 1) % n].second - ay;
        const double len = std::hypot(dx, dy);
        // Repeated points make edges of zero length, which would give zero steps and a division by
        // zero below.
        if (!(len > 0)) continue;
        // About one sample per cell crossed.
        const int steps = int(std::min(std::ceil(len / std::min(cw, ch)), double(kGrid)));
        // The samples sit in the middle of equal steps, so the first cell is that of the first
        // sample and not that of the vertex itself.
        std::size_t at = cell(ax + 0.5 / steps * dx, ay + 0.5 / steps * dy);
        double run = 0;
        for (int k = 0; k < steps; ++k) {
            const double t = (k + 0.5) / steps;
            const std::size_t c = cell(ax + t * dx, ay + t * dy);
            if (c != at) {
                // The edge has left a cell: its length there is squared once as a whole. Squaring
                // each step separately would leave products between steps of one edge to be
                // counted as crossings.
                own[at] += run * run;
                at = c;
                run = 0;
            }
            run += len / steps;
            length[c] += len / steps;
        }
        own[at] += run * run;
    }
    // Pieces of lengths a and b lying at random in a cell of area A cross
    // with a chance of 2ab / (π A); summed over the pairs of a cell.
    double crossings = 0;
    // (a + b)² minus a² + b² leaves the 2ab of the formula. Two edges of length 10 in one cell
    // give 400 - 200 = 200; for a cell of 10 by 10 that is 200 / 314, about 0.64 crossings. The
    // lower bound of zero absorbs rounding when a cell holds a single edge.
    for (std::size_t c = 0; c < length.size(); ++c)
        crossings += std::max(length[c] * length[c] - own[c], 0.0) / (M_PI * cw * ch);
    return crossings;
}

DrawnBoundary drawn_boundary(const std::vector<std::pair<std::int32_t, std::int32_t>>& points,
                             const std::vector<bool>& smooth) {
    // The tolerance is in output pixels, so the points must already be scaled; thinning before
    // scaling up would enlarge the error.
    return simplify_boundary(points, smooth, kExactTolerance, true);
}

std::optional<std::vector<std::uint8_t>> outside_coverage(const std::vector<std::pair<std::int32_t, std::int32_t>>& points,
                                                          const std::vector<bool>& smooth, std::uint32_t width,
                                                          std::uint32_t height, const CoveredTiles* covered) {
    if (width == 0 || height == 0) return std::nullopt;
    // Cairo's image surfaces stop at 32767 pixels a side.
    if (width > 32767 || height > 32767) return std::nullopt;
    std::vector<svg_overlay::PointD> pts;
    pts.reserve(points.size());
    for (const auto& [x, y] : points) pts.emplace_back(double(x), double(y));
    const auto segments = svg_overlay::boundary_segments(pts, smooth);
    if (segments.empty()) return std::nullopt;
    float minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
    auto extend = [&](float x, float y) {
        minx = std::fmin(minx, x), maxx = std::fmax(maxx, x);
        miny = std::fmin(miny, y), maxy = std::fmax(maxy, y);
    };
    for (const auto& s : segments) {
        extend(float(s.x), float(s.y));
        // The control point can lie beyond the curve, so this extent may be too large but does not
        // cut the curve off.
        if (s.kind == svg_overlay::BoundarySegment::Kind::Quad) extend(float(s.cx), float(s.cy));
    }
    if (!(maxx > minx) || !(maxy > miny)) return std::nullopt;

    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, int(width), int(height)), &cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    Context cr(cairo_create(surface.get()), &cairo_destroy);
    // With the winding rule, parts the outline wraps more than once in the same direction stay
    // inside; even-odd would punch holes there.
    cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
    // Opaque white on an alpha-only surface that starts at zero makes each stored byte the
    // antialiased coverage itself.
    cairo_set_source_rgba(cr.get(), 1, 1, 1, 1);
    auto fill_path = [&] {
        // Holds the end of the previous segment, which a quadratic needs as its start to find the
        // cubic's control points. Start 0, control 30 and end 60 give controls at 20 and 40.
        float px = 0, py = 0;
        for (const auto& s : segments) {
            const float x = float(s.x), y = float(s.y);
            switch (s.kind) {
                case svg_overlay::BoundarySegment::Kind::Move: cairo_move_to(cr.get(), x, y); break;
                case svg_overlay::BoundarySegment::Kind::Line: cairo_line_to(cr.get(), x, y); break;
                case svg_overlay::BoundarySegment::Kind::Quad: {
                    // A quadratic as the cubic that traces the same curve.
                    const float qx = float(s.cx), qy = float(s.cy);
                    cairo_curve_to(cr.get(), px + 2.0 / 3.0 * (qx - px), py + 2.0 / 3.0 * (qy - py),
                                   x + 2.0 / 3.0 * (qx - x), y + 2.0 / 3.0 * (qy - y), x, y);
                    break;
                }
            }
            px = x, py = y;
        }
        cairo_close_path(cr.get());
        // Filling also clears cairo's path, so the path is traced anew for each open box.
        cairo_fill(cr.get());
    };
    if (covered && covered->count > 0) {
        // Only what the outline leaves open needs its mask.
        for (const auto& box : covered->open_boxes(width, height)) {
            // Clips only ever shrink by intersection, so without the save and restore the second
            // of two separate boxes would be clipped to nothing.
            cairo_save(cr.get());
            cairo_rectangle(cr.get(), box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
            cairo_clip(cr.get());
            fill_path();
            cairo_restore(cr.get());
        }
    } else {
        fill_path();
    }
    // Pending drawing must reach the memory before the bytes are read. Cairo's error state is
    // sticky, so the single check after this covers the drawing calls above.
    cairo_surface_flush(surface.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;

    std::vector<std::uint8_t> mask(std::size_t(width) * height);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    // Cairo may pad its rows, so the stride can exceed the width and the rows are copied one at a
    // time into the tightly packed mask.
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (std::uint32_t y = 0; y < height; ++y)
        std::copy(data + std::size_t(y) * stride, data + std::size_t(y) * stride + width,
                  mask.begin() + std::ptrdiff_t(std::size_t(y) * width));
    // 255 tells the mixing to leave the canvas as it is, which suits pixels that the opaque stroke
    // will paint over. An open box may span covered tiles too, so this runs after the fill.
    if (covered && covered->count > 0)
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                if (covered->at(x / kCoveredTile, y / kCoveredTile)) mask[std::size_t(y) * width + x] = 255;
    return mask;
}

// Together with mix_outside this does in two calls what draw_block_marker does in one, through the
// same two helpers, so a change to either helper reaches both routes.
codec::Image outside_frame(const codec::Image& canvas, bool blur, bool bw, float radius) {
    codec::Image out = canvas;
    const auto rgb = effect_rgb(canvas, blur, bw, radius);
    for (std::size_t i = 0; i < rgb.size() / 3; ++i)
        for (int c = 0; c < 3; ++c) out.pixels[i * 4 + c] = rgb[i * 3 + c];
    return out;
}

void mix_outside(codec::Image& canvas, const codec::Image& effect, const std::vector<std::uint8_t>& mask) {
    const std::size_t n = std::size_t(canvas.width) * canvas.height;
    // The effect is read at the canvas's own offsets, so its buffer must have the same length;
    // otherwise the canvas stays as it was.
    if (effect.pixels.size() != canvas.pixels.size()) return;
    std::vector<std::uint8_t> rgb(n * 3);
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = effect.pixels[i * 4 + c];
    mix_rgb(canvas, rgb, mask);
}

Result<bool> draw_block_marker(double sx, double sy, double ui, codec::Image& canvas,
                               const scene::BlockMarker& boundary, const std::vector<std::string>& text_families,
                               const svg_overlay::FontContext& context, bool transparent, int pass) {
    if (boundary.points.size() < 3) return false;
    std::vector<std::pair<std::int32_t, std::int32_t>> pts;
    std::vector<bool> smooth;
    pts.reserve(boundary.points.size());
    for (const auto& p : boundary.points) {
        // The two axes scale separately, and the points land on whole pixels before thinning, so
        // the tolerance applies to what is drawn.
        pts.emplace_back(saturating_trunc<std::int32_t>(p.x * sx), saturating_trunc<std::int32_t>(p.y * sy));
        smooth.push_back(p.smooth);
    }

    // Drawn at this output size: what its pixels cannot show is left out.
    const DrawnBoundary drawn = drawn_boundary(pts, smooth);
    const double S = 1.25 * ui;

    if (pass == 0) {
        const bool shapes = boundary.stroke_width > 0 || boundary.fill_opacity > 0 || boundary.outside_opacity > 0;
        BoundaryLook look;
        BoundaryPaints paints;
        std::vector<svg_overlay::BoundarySegment> segments;
        std::optional<CoveredTiles> covered;
        if (shapes) {
            look.stroke_color = boundary.stroke_color;
            // A line thinner than one output pixel is widened to one: width 0.5 at ui 1 gives
            // 0.625 and is drawn as 1.
            look.stroke_width = std::fmax(static_cast<float>(boundary.stroke_width * S), 1.0f);
            look.fill_color = boundary.fill_color;
            look.fill_opacity = static_cast<float>(boundary.fill_opacity);
            look.outside_color = boundary.outside_color;
            look.outside_opacity = static_cast<float>(boundary.outside_opacity);
            VEL_TRY(paints, boundary_paints(look));
            segments = drawn_segments(drawn.points, drawn.smooth);
            // A tangle costs cairo time for every crossing of every row it
            // draws; where its opaque outline covers whole tiles, nothing
            // under it shows and cairo is spared those rows.
            if (paints.stroke && paints.stroke->a == 255 && estimated_crossings(drawn.points) > kTangleCrossings) {
                // Only an opaque stroke qualifies, since a translucent one would let the layers
                // beneath show through. The segments and width must be the ones passed to
                // draw_boundary_shapes, or tiles could be marked where its stroke does not reach.
                covered = covered_by_outline(segments, look.stroke_width, canvas.width, canvas.height);
                // With nothing covered, the plain route over the whole canvas is used for the mask
                // and the shapes.
                if (covered->count == 0) covered.reset();
            }
        }
        // The effect goes on before the shapes, so the wash, fill and outline are neither blurred
        // nor greyed. It also runs when no shape is to be drawn.
        if (!transparent && (boundary.outside_blur_on || boundary.outside_bw_on) && !(covered && covered->all())) {
            const float radius = std::fmax(static_cast<float>(boundary.outside_blur * sx), 0.5f);
            if (auto mask = outside_coverage(drawn.points, drawn.smooth, canvas.width, canvas.height,
                                             covered ? &*covered : nullptr)) {
                // The effect plane covers the whole canvas, so it is only computed once there is a
                // mask to use it. Without a mask the shapes below are still drawn.
                const auto effect = effect_rgb(canvas, boundary.outside_blur_on, boundary.outside_bw_on, radius);
                mix_rgb(canvas, effect, *mask);
            }
        }
        if (!shapes) return false;
        VEL_CHECK(draw_boundary_shapes(canvas, segments, look, paints, covered ? &*covered : nullptr));
        // The returned flag concerns text faces only, and this pass draws no text.
        return false;
    }

    const bool any_text = std::any_of(boundary.texts.begin(), boundary.texts.end(),
                                      [](const scene::BlockText& t) { return !t.content.empty(); });
    if (!any_text) return false;
    // The texts' reference point averages all the scaled points, not the thinned ones, so that
    // dropping a vertex does not move it. For (0,0), (5,0), (10,0), (10,10), (0,10) it is (5,4);
    // without (5,0) it would be (5,5).
    std::int64_t sum_x = 0, sum_y = 0;
    for (const auto& [x, y] : pts) sum_x += x, sum_y += y;
    const float n = static_cast<float>(pts.size());
    const float bx = static_cast<float>(static_cast<std::int32_t>(sum_x)) / n;
    const float by = static_cast<float>(static_cast<std::int32_t>(sum_y)) / n;
    // The texts' document needs no outline: nothing of it is painted here.
    svg_overlay::BoundarySvgParams doc;
    doc.texts = svg_overlay::boundary_svg_texts(std::span<const scene::BlockText>(boundary.texts), bx, by, sx, sy, S,
                                                text_families);
    doc.width = static_cast<float>(canvas.width);
    doc.height = static_cast<float>(canvas.height);
    const std::string svg = svg_overlay::svg_boundary(doc);
    VEL_TRY(auto notes, svg_render::render_svg_overlay(canvas, svg, 0, 0, canvas.width, canvas.height, context));
    if (!notes.missing_chars.empty())
        note_notdef(std::u32string_view(notes.missing_chars.data(), notes.missing_chars.size()));
    return notes.drew_emboldened;
}

}  // namespace vel::overlay
