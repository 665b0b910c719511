// The shared label geometry vectors: pills, badges, minimal labels, icons,
// markers, dots, leaders, sizes, distance texts, boundary paths and collapsed
// label texts as the export computes them. The interface's preview reads the
// same file and must give every single-precision value bit for bit.
//
// Line boxes are inputs: the export takes them from font metrics, the preview
// from CSS, so each case gives a height of 1.5 x size and a baseline.
//
// Regenerate after a deliberate change of the geometry with
//   VELMORANT_UPDATE_VECTORS=1 overlay_tests --gtest_filter='LabelVectors.*'
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/document.h"
#include "label_text/runs.h"
#include "overlay/label_geometry.h"
#include "svg_overlay/boundary_path.h"

namespace vel::overlay {
namespace {

using fonts::PreviewEngine;

// The path climbs one level out of the test data directory into a sibling folder. The test both
// writes and reads here, and opening an output stream creates no folders, so the vectors directory
// must already exist before a regeneration.
const std::string kVectorFile = std::string(VELMORANT_TEST_DATA) + "/../vectors/label_geometry.json";

// Every value other than WebKit is written as "blink", so a third engine added to the enum would
// be labelled "blink" in the file until it gets its own branch here.
const char* engine_name(PreviewEngine e) { return e == PreviewEngine::WebKit ? "webkit" : "blink"; }

// Numbers as the file holds them: a float widened to double (exact), so the
// shortest double text reads back to the same float.
json::Ordered f(float v) { return json::Ordered(static_cast<double>(v)); }

// Height and baseline of one text line, in single precision so that the numbers handed to the
// geometry are the ones the file records.
struct LineBox {
    float height = 0, baseline = 0;
};

// 1.5 x size in single precision; the baseline is either the middle (the
// preview's own rule) or a font-like 80 %.
LineBox line_box(float size, bool middle) {
    // The f suffixes keep each step in single precision. With double literals the product would be
    // rounded only once, at the return, and could differ in its last bit. For size 11 the height
    // is 16.5, with a baseline of 8.25 in the middle or about 13.2 at 80 %.
    const float h = 1.5f * size;
    return {h, middle ? h / 2.0f : h * 0.8f};
}

// Both values go through f(), so a reader gets back exactly the floats that the layout was given.
json::Ordered line_json(const LineBox& b) { return {{"height", f(b.height)}, {"baseline", f(b.baseline)}}; }

// Engines form the outermost loop wherever a group counts its cases with n. Changing the order or
// the length of this or another looped list shifts n, and with it the font sizes, positions and
// widths of the later cases.
const PreviewEngine kEngines[] = {PreviewEngine::WebKit, PreviewEngine::Blink};
const double kScales[] = {0.5, 1.0, 2.731, 4.032};
// The same with sizes past the 32-bit pixel range, where every step saturates.
const double kScalesAndHuge[] = {0.5, 1.0, 2.731, 4.032, 1e7, 1e12};
const double kBorders[] = {0.0, 0.3, 2.0};
// The shape names are passed to pill() and also written to the file, so the preview must accept
// the same spellings.
const char* const kShapes[] = {"pill", "rounded", "square"};

// Float fields pass through f(), while the others are written in their own type. Without a second
// line its baseline is written as null, so the preview is never asked to match a number that has
// no meaning.
json::Ordered pill_json(const PillLayout& g) {
    return {{"pad_x", g.pad_x},
            {"pad_y", g.pad_y},
            {"left", g.left},
            {"width", g.width},
            {"inner_left", g.inner_left},
            {"inner_width", g.inner_width},
            {"border", g.border},
            {"arrow_height", g.arrow_height},
            {"inner_height", g.inner_height},
            {"inner_top", g.inner_top},
            {"outer_height", g.outer_height},
            {"radius", f(g.radius)},
            {"text_x", f(g.text_x)},
            {"line1_baseline_y", g.line1_baseline_y},
            {"line2_baseline_y", g.has_second_line ? json::Ordered(g.line2_baseline_y) : json::Ordered(nullptr)},
            {"arrow_top", g.arrow_top}};
}

// The loops give 2 x 4 x 3 x 3 x 2 x 2 = 288 cases, followed by two saturating ones. The counter n
// varies the inputs that have no loop of their own, which keeps the file small while the numbers
// still differ from case to case.
json::Ordered pills() {
    json::Ordered out = json::Ordered::array();
    int n = 0;
    for (auto engine : kEngines)
        for (double k : kScales)
            for (const char* shape : kShapes)
                for (double border : kBorders)
                    for (bool distance : {false, true})
                        for (bool arrow : {false, true}) {
                            // Counting starts at 1 and the innermost loop has two rounds, so odd n
                            // means no arrow and the 80 % baseline, and even n means an arrow and
                            // the middle baseline. A new inner loop would change this pairing.
                            ++n;
                            // Every third case uses the larger font: n = 1 and 2 give 11, n = 3
                            // gives 22.
                            const double font_size = n % 3 == 0 ? 22.0 : 11.0;
                            const float s1 = name_size(font_size, k);
                            // The distance size is derived from the name size, which already
                            // includes the scale, and not from the raw font size.
                            const float s2 = distance_size(s1, k);
                            const LineBox b1 = line_box(s1, n % 2 == 0), b2 = line_box(s2, n % 2 == 0);
                            PillInput in;
                            in.shape = shape;
                            in.unit = k;
                            // The pill receives the plain double product, whereas the line boxes
                            // above are built from the float returned by name_size(). A reader of
                            // the vectors has to keep these two precisions apart.
                            in.size = font_size * k;
                            in.border_width = border;
                            in.line1_height = b1.height;
                            in.line1_baseline = b1.baseline;
                            // The label point moves with each case: n = 1 gives (516, 390) and n =
                            // 288 gives (229, 677).
                            in.centre_x = 517 - n;
                            in.label_y = 389 + n;
                            // The sum is formed in double and narrowed once. The file stores the
                            // narrowed value, so the preview starts from the same float and need
                            // not repeat this formula.
                            in.text_width = static_cast<float>(37.1875 + n * 3.731);
                            in.second_line = distance;
                            // Without a distance the second line's metrics are zero here and null
                            // in the record, so a reader has to turn null back into zero height
                            // and baseline.
                            in.line2_height = distance ? b2.height : 0.0f;
                            in.line2_baseline = distance ? b2.baseline : 0.0f;
                            in.engine = engine;
                            in.arrow = arrow;
                            // The inputs are stored next to the answer, so a reader can replay a
                            // case without knowing how n chose its values. The two text sizes
                            // stand outside the answer because they come from separate helpers and
                            // not from pill().
                            out.push_back(json::Ordered{
                                {"engine", engine_name(engine)},
                                {"k", k},
                                {"shape", shape},
                                {"font_size", font_size},
                                {"border_width", border},
                                {"line1", line_json(b1)},
                                {"line2", distance ? line_json(b2) : json::Ordered(nullptr)},
                                {"centre_x", in.centre_x},
                                {"label_y", in.label_y},
                                {"text_width", f(in.text_width)},
                                {"arrow", arrow},
                                {"name_size", f(s1)},
                                {"distance_size", f(s2)},
                                {"answer", pill_json(pill(in))},
                            });
                        }
    // Saturating sizes: everything clamps instead of wrapping.
    for (double k : {1e7, 1e12}) {
        // The engine is left at its default while the record below says "webkit", so the default
        // of PillInput and that string must agree. The second line also stays at its default and
        // is recorded as null.
        PillInput in;
        in.shape = "pill";
        in.unit = k;
        in.size = 11 * k;
        in.border_width = 2;
        // The size is narrowed to float before it is multiplied, the same order as in line_box().
        // At k = 1e12 the height is about 1.65e13, far past 32 bits.
        in.line1_height = 1.5f * static_cast<float>(11 * k);
        in.line1_baseline = in.line1_height / 2.0f;
        in.centre_x = 0;
        in.label_y = 100;
        // 3e9 is above the largest signed 32-bit value, 2147483647, so the width is out of that
        // range at both scales, even at 1e7 where the text size of 1.1e8 still fits. The number is
        // exact as a float.
        in.text_width = 3e9f;
        in.arrow = true;
        // Border, font size, centre and label row are repeated here as literals, so a change to
        // the input above must be made in this record too.
        out.push_back(json::Ordered{
            {"engine", "webkit"},
            {"k", k},
            {"shape", "pill"},
            {"font_size", 11.0},
            {"border_width", 2.0},
            {"line1", line_json({in.line1_height, in.line1_baseline})},
            {"line2", nullptr},
            {"centre_x", 0},
            {"label_y", 100},
            {"text_width", f(in.text_width)},
            {"arrow", true},
            {"name_size", f(name_size(11, k))},
            {"distance_size", f(distance_size(name_size(11, k), k))},
            {"answer", pill_json(pill(in))},
        });
    }
    return out;
}

// The loops give 2 x 6 x 3 x 3 = 108 cases. The innermost list has three sizes, an odd number, so
// each font size meets both baseline rules as n alternates.
json::Ordered badges() {
    json::Ordered out = json::Ordered::array();
    int n = 0;
    for (auto engine : kEngines)
        for (double k : kScalesAndHuge)
            for (double border : kBorders)
                for (double font_size : {11.0, 22.0, 7.3}) {
                    ++n;
                    // This size only serves to build the line box. address_badge() is given the
                    // font size and the scale and reports its own size, which the answer records.
                    const float size = badge_size(font_size, k);
                    const LineBox b = line_box(size, n % 2 == 0);
                    BadgeInput in;
                    in.font_size = font_size;
                    in.ui = k;
                    in.border_width = border;
                    in.line_height = b.height;
                    in.line_baseline = b.baseline;
                    // Formed in double and then narrowed, as for the pills: n = 1 gives about
                    // 81.776.
                    in.text_width = static_cast<float>(80.40625 + n * 1.37);
                    // The badge hangs from its bottom edge, so the row given is bottom_y. It runs
                    // from 249 at n = 1 up to 142 at n = 108, while the centre moves from 302 to
                    // 409.
                    in.centre_x = 301 + n;
                    in.bottom_y = 250 - n;
                    in.engine = engine;
                    const BadgeLayout g = address_badge(in);
                    out.push_back(json::Ordered{
                        {"engine", engine_name(engine)},
                        {"k", k},
                        {"font_size", font_size},
                        {"border_width", border},
                        {"line", line_json(b)},
                        {"text_width", f(in.text_width)},
                        {"centre_x", in.centre_x},
                        {"bottom_y", in.bottom_y},
                        {"answer",
                         {{"size", f(g.size)},
                          {"pad_x", f(g.pad_x)},
                          {"pad_y", f(g.pad_y)},
                          {"border", g.border},
                          {"inner_height", g.inner_height},
                          {"width", f(g.width)},
                          {"inner_left", f(g.inner_left)},
                          {"inner_width", f(g.inner_width)},
                          {"inner_top", g.inner_top},
                          {"radius", f(g.radius)},
                          {"text_x", f(g.text_x)},
                          {"baseline_y", g.baseline_y}}},
                    });
                }
    return out;
}

// The loops give 2 x 6 x 2 x 2 = 48 cases. The innermost loop holds two font sizes, so odd n
// always has size 11 and even n size 22.
json::Ordered minimals() {
    json::Ordered out = json::Ordered::array();
    int n = 0;
    for (auto engine : kEngines)
        for (double k : kScalesAndHuge)
            for (bool distance : {false, true})
                for (double font_size : {11.0, 22.0}) {
                    ++n;
                    const float size = minimal_size(font_size, k);
                    const float dsize = distance_size(size, k);
                    // The two line boxes use opposite baseline rules: when the name has the middle
                    // baseline, the suffix has the 80 % one, and the reverse. Both texts share a
                    // single baseline_y in the answer, so this checks how lines with different
                    // baselines are brought onto one row.
                    const LineBox b1 = line_box(size, n % 2 == 0), b2 = line_box(dsize, n % 2 == 1);
                    MinimalInput in;
                    in.name_width = static_cast<float>(90.0625 + n * 2.919);
                    // Gap, width and line metrics of the suffix are all zero when there is no
                    // distance, so nothing of it is left to widen the label.
                    in.gap = distance ? suffix_gap(k) : 0.0f;
                    in.distance_width = distance ? static_cast<float>(30.15625 + n * 0.77) : 0.0f;
                    in.distance = distance;
                    in.name_line_height = b1.height;
                    in.name_line_baseline = b1.baseline;
                    in.distance_line_height = distance ? b2.height : 0.0f;
                    in.distance_line_baseline = distance ? b2.baseline : 0.0f;
                    in.centre_x = 640 - n;
                    in.label_y = 480 + n;
                    in.ui = k;
                    in.engine = engine;
                    const MinimalLayout g = minimal_label(in);
                    // The recorded gap is the helper's value for this scale even when there is no
                    // distance and the input gap was zero. A reader must use it only if "distance"
                    // is not null.
                    out.push_back(json::Ordered{
                        {"engine", engine_name(engine)},
                        {"k", k},
                        {"font_size", font_size},
                        {"minimal_size", f(size)},
                        {"suffix_size", f(dsize)},
                        {"gap", f(suffix_gap(k))},
                        {"name_width", f(in.name_width)},
                        {"name_line", line_json(b1)},
                        {"distance", distance ? json::Ordered{{"width", f(in.distance_width)}, {"line", line_json(b2)}}
                                              : json::Ordered(nullptr)},
                        {"centre_x", in.centre_x},
                        {"label_y", in.label_y},
                        {"answer",
                         {{"text_width", f(g.text_width)},
                          {"width", f(g.width)},
                          {"left", f(g.left)},
                          {"pad_bottom", f(g.pad_bottom)},
                          {"below", f(g.below)},
                          {"baseline_y", g.baseline_y},
                          {"distance_x", f(g.distance_x)}}},
                    });
                }
    return out;
}

// icon_badge() takes no engine, so the cases vary only scale, border and font size: 6 x 3 x 3 =
// 54. Font size 5 at scale 0.5 gives a badge size of 2.5, the smallest one here, and the huge
// scales test the other end.
json::Ordered icons() {
    json::Ordered out = json::Ordered::array();
    for (double k : kScalesAndHuge)
        for (double border : kBorders)
            for (double font_size : {11.0, 22.0, 5.0}) {
                // The first argument is the size already scaled and the second the scale alone,
                // with the border width still unscaled. The point 200, 300 is repeated in the
                // record below, and the two must stay equal.
                const IconLayout g = icon_badge(font_size * k, k, border, 200, 300);
                out.push_back(json::Ordered{
                    {"k", k},
                    {"font_size", font_size},
                    {"border_width", border},
                    {"x", 200},
                    {"y", 300},
                    {"answer",
                     {{"border", g.border},
                      {"diameter", g.diameter},
                      {"radius", g.radius},
                      {"glyph", g.glyph},
                      {"dot_radius", g.dot_radius},
                      {"centre_y", g.centre_y},
                      {"outer_left", g.outer_left},
                      {"outer_top", g.outer_top},
                      {"outer_size", g.outer_size},
                      {"glyph_x", g.glyph_x},
                      {"glyph_y", g.glyph_y}}},
                });
            }
    return out;
}

// Both marker kinds are drawn for each engine at the ordinary scales and at 1e9, where the
// picture's measures go beyond the 32-bit range.
json::Ordered markers() {
    json::Ordered out = json::Ordered::array();
    for (auto engine : kEngines)
        for (double k : {0.5, 1.0, 2.731, 4.032, 1e9})
            for (bool house : {false, true}) {
                const MarkerPicture p = marker_picture(house, k, engine);
                out.push_back(json::Ordered{{"engine", engine_name(engine)},
                                            {"k", k},
                                            {"house", house},
                                            {"answer",
                                             {{"margin", p.margin},
                                              {"tip_x", p.tip_x},
                                              {"tip_y", p.tip_y},
                                              {"width", p.width},
                                              {"height", p.height}}}});
            }
    return out;
}

// Two shadow blurs are tried for each engine and scale, 16 cases in all. Only the reach depends on
// the engine and the shadow; the centre depends on the scale and so appears in four equal copies
// per scale.
json::Ordered dots() {
    json::Ordered out = json::Ordered::array();
    for (auto engine : kEngines)
        for (double k : kScales)
            for (auto [dy, blur] : {std::pair{1.0f, 3.0f}, std::pair{1.0f, 4.0f}}) {
                // The anchor 731, 412 is written again as x and y below, so both places must
                // change together.
                const PointF c = anchor_dot_centre(731, 412, k);
                out.push_back(json::Ordered{{"engine", engine_name(engine)},
                                            {"k", k},
                                            {"x", 731},
                                            {"y", 412},
                                            {"shadow", {{"dy", f(dy)}, {"blur", f(blur)}}},
                                            {"centre", {{"x", f(c.x)}, {"y", f(c.y)}}},
                                            {"reach", base_dot_reach(engine, dy, blur, k)}});
            }
    return out;
}

// The sources are wide, tall, extremely thin and square, to check how the second side follows from
// the first. In the 1 x 4000 image the sides differ so much that keeping the proportion leads to a
// fraction of a pixel or to a huge length. The u suffixes matter: every pair in the list must have
// the same type.
json::Ordered logos() {
    json::Ordered out = json::Ordered::array();
    for (auto [w, h] : {std::pair{512u, 256u}, std::pair{100u, 300u}, std::pair{1u, 4000u}, std::pair{77u, 77u}})
        for (double size : {100.0, 10.0, 333.3})
            for (double k : {1.0, 2.731}) {
                const LogoSize s = logo_drawn_size(w, h, size, k);
                out.push_back(json::Ordered{{"width", w},
                                            {"height", h},
                                            {"logo_size", size},
                                            {"k", k},
                                            {"answer", {{"width", s.width}, {"height", s.height}}}});
            }
    return out;
}

// A leader part that is not drawn becomes null, which keeps it distinct from a rectangle of zero
// size.
json::Ordered rect_json(const std::optional<RectD>& r) {
    if (!r) return nullptr;
    return {{"x0", r->x0}, {"y0", r->y0}, {"x1", r->x1}, {"y1", r->y1}};
}

// These cases are picked by hand, since what matters is how the base (bx, by) lies to the label
// (lx, ly): straight above, off to a side, one pixel away in both directions, or on the same row.
json::Ordered leaders() {
    json::Ordered out = json::Ordered::array();
    struct Case {
        double line_width, k;
        // Set exactly in the cases whose minimal flag is true, and written as null in the others.
        std::optional<float> minimal_width;
        LeaderEnds ends;
        bool minimal;
    };
    // The sixth case has a label only 4 wide, the narrow situation in which the leader runs to the
    // label's centre instead of ending inside its text. The seventh has base and label on one row,
    // with the label to the left.
    const Case cases[] = {
        {1.5, 1, std::nullopt, {100, 400, 100, 300}, false},  {1.5, 2.731, std::nullopt, {100, 400, 180, 300}, false},
        {2, 1, std::nullopt, {100, 400, 101, 399}, false},    {1.5, 1, 120.5f, {100, 400, 300, 300}, true},
        {1.5, 4.032, 120.5f, {100, 400, 130, 300}, true},     {1.5, 1, 4.0f, {100, 400, 300, 300}, true},
        {1.5, 0.5, 60.25f, {400, 400, 100, 400}, true},       {3, 1, std::nullopt, {400, 400, 100, 401}, false},
    };
    for (const auto& c : cases) {
        const auto r = leader(c.line_width, c.k, c.minimal_width, c.ends, c.minimal);
        out.push_back(json::Ordered{
            {"line_width", c.line_width},
            {"k", c.k},
            {"minimal_width", c.minimal_width ? f(*c.minimal_width) : json::Ordered(nullptr)},
            {"ends", {{"bx", c.ends.bx}, {"by", c.ends.by}, {"lx", c.ends.lx}, {"ly", c.ends.ly}}},
            {"minimal", c.minimal},
            {"answer",
             {{"vertical", rect_json(r.vertical)},
              {"horizontal", rect_json(r.horizontal)},
              {"width", r.width},
              {"end_x", r.end_x}}},
        });
    }
    return out;
}

// Scale 0.05 and font size 0.3 multiply to 0.015, far below one pixel, which shows how the helpers
// treat vanishing sizes. Only border_pixels() depends on the border, so the other numbers repeat
// over its three values.
json::Ordered sizes() {
    json::Ordered out = json::Ordered::array();
    for (double k : {0.5, 1.0, 2.731, 4.032, 0.05})
        for (double font_size : {11.0, 22.0, 0.3})
            for (double border : kBorders) {
                const float s1 = name_size(font_size, k);
                // distance_size() is applied to two bases below: the name size gives the pill's
                // second line and this minimal size gives the suffix.
                const float m = minimal_size(font_size, k);
                out.push_back(json::Ordered{{"k", k},
                                            {"font_size", font_size},
                                            {"border_width", border},
                                            {"name_size", f(s1)},
                                            {"distance_size", f(distance_size(s1, k))},
                                            {"minimal_size", f(m)},
                                            {"suffix_size", f(distance_size(m, k))},
                                            {"suffix_gap", f(suffix_gap(k))},
                                            {"badge_size", f(badge_size(font_size, k))},
                                            {"border_pixels", border_pixels(border, k)}});
            }
    return out;
}

// The values sit close to the points where the text changes. 1024.6 is just under halfway between
// 1000 and 1050, and 304.7 and 304.8 lie on either side of 1000 feet. 402.336, 1207.008 and
// 2011.68 metres are 0.25, 0.75 and 1.25 miles, halfway between tenths, so they pin down how ties
// round.
json::Ordered distances() {
    json::Ordered out = json::Ordered::array();
    for (double m : {0.4, 12.5, 249.9, 250.0, 949.0, 974.0, 975.0, 980.0, 999.0, 1000.0, 1024.6, 1049.9, 1050.0, 1234.0,
                     1500.0, 2000.0, 12345.0, 304.7, 304.8, 402.336, 2011.68, 1207.008, 5000.0})
        for (const char* units : {"metric", "imperial"})
            for (bool km : {false, true})
                out.push_back(json::Ordered{{"metres", m},
                                            {"units", units},
                                            {"metric_km", km},
                                            {"text", format_label_distance(m, units, km)}});
    return out;
}

// The answer is path text, so number formatting counts as much as geometry. Hence the tiny
// negatives such as -0.004 and the fractions such as 0.125, which is a tie at two decimals. Other
// cases have a repeated point, which makes a side of zero length, or only one or two points.
json::Ordered paths() {
    json::Ordered out = json::Ordered::array();
    using P = svg_overlay::PointD;
    struct Case {
        std::vector<P> points;
        // May be shorter than the points, as in the single-point case where it is empty. A point
        // without an entry counts as not smooth.
        std::vector<bool> smooth;
        double sx, sy;
    };
    const std::vector<Case> cases = {
        // Sides 10, 20 and 30 (degenerate but all with length): radii 5, 10 and 5.
        {{{0, 0}, {10, 0}, {30, 0}}, {true, true, true}, 1, 1},
        {{{0, 0}, {100, 0}, {100, 60}, {0, 80}}, {false, true, false, true}, 1, 1},
        {{{10.125, 20.375}, {200.5, -0.004}, {150, 180}}, {false, false, false}, 1, 1},
        {{{-0.001, 5}, {40, 40}}, {true, true}, 1, 1},
        {{{5, 5}}, {}, 1, 1},
        {{{0, 0}, {0, 0}, {50, 50}, {90, 10}}, {true, true, true, true}, 1, 1},
        {{{120.3, 80.7}, {400.9, 95.2}, {380.1, 300.6}, {140.4, 310.2}, {90, 200}},
         {true, false, true, true, false},
         0.8125,
         0.6640625},
        {{{0.125, 0.375}, {-0.125, 10.625}, {20.875, -0.005}}, {false, false, false}, 1, 1},
    };
    for (const auto& c : cases) {
        std::vector<P> scaled;
        json::Ordered pts = json::Ordered::array();
        for (size_t i = 0; i < c.points.size(); ++i) {
            const auto& [x, y] = c.points[i];
            // Points are scaled before the path is built, so corner radii follow from the scaled
            // sides. The file keeps the unscaled points with sx and sy, and the preview must
            // multiply first too: 120.3 x 0.8125 = 97.74375.
            scaled.emplace_back(x * c.sx, y * c.sy);
            // The size check prevents a read past the end of a short smooth list and records false
            // for the missing entries.
            pts.push_back(json::Ordered{{"x", x}, {"y", y}, {"smooth", i < c.smooth.size() && c.smooth[i]}});
        }
        out.push_back(
            json::Ordered{{"points", pts}, {"sx", c.sx}, {"sy", c.sy}, {"d", svg_overlay::boundary_path_d(scaled, c.smooth)}});
    }
    return out;
}

// Carriage returns appear alone, first, last, doubled and before a newline, next to tabs, plain
// spaces, empty text and accented letters. The engine reaches css_nowrap_text() only as a flag
// that is true for Blink, and each text is also tried with its trailing space kept and dropped.
json::Ordered collapsing() {
    json::Ordered out = json::Ordered::array();
    for (const char* text : {"Park", "  Central\t Park ", "a\r b", "\r", "\rx", "x\r", "Line one\nLine two", "\t\n ",
                             "Café  Zürich  ", "a \r\n b", "trailing\t", "", "x\r\r y"})
        for (auto engine : kEngines)
            for (bool keep : {false, true})
                out.push_back(json::Ordered{{"text", text},
                                            {"engine", engine_name(engine)},
                                            {"keep_trailing_space", keep},
                                            {"collapsed", label_text::css_nowrap_text(
                                                              text, engine == PreviewEngine::Blink, keep)}});
    return out;
}

// The keys are the group names that end up in the file, so renaming one changes what the preview
// has to look up.
json::Ordered generate() {
    return json::Ordered{
        {"pill", pills()},         {"badge", badges()},   {"minimal", minimals()},   {"icon", icons()},
        {"marker", markers()},     {"dot", dots()},       {"logo", logos()},         {"leader", leaders()},
        {"sizes", sizes()},        {"distance", distances()}, {"boundary_path", paths()}, {"collapse", collapsing()},
    };
}

// One case per line, so that a change shows as a readable diff.
std::string render(const json::Ordered& all) {
    // The outer object is put together by hand because a single dump of everything would not give
    // one line per case. The "about" entry already ends in a comma, so at least one group must
    // follow for the text to be valid JSON.
    std::string out =
        "{\n\"about\": \"Label geometry of the export, case by case. Single-precision values are floats widened to "
        "double; the preview must give the same numbers exactly.\",\n";
    // The separator goes in front of each group except the first, so none is left over after the
    // last.
    bool first_group = true;
    for (const auto& [group, cases] : all.items()) {
        out += first_group ? "" : ",\n";
        first_group = false;
        // The group name is inserted without escaping, so it must not contain quotes, backslashes
        // or control characters.
        out += "\"" + group + "\": [\n";
        // The last case gets a newline without a comma, since JSON allows no trailing one. An
        // empty group would still come out as a valid empty array.
        for (size_t i = 0; i < cases.size(); ++i) out += json::dump(cases[i]) + (i + 1 < cases.size() ? ",\n" : "\n");
        out += "]";
    }
    return out + "\n}\n";
}

// Acts as both generator and check. In update mode the file is written first and then goes through
// the same reading and comparison as in a normal run.
TEST(LabelVectors, GeometryReproducesTheSharedFile) {
    const std::string now = render(generate());
    // Only the presence of the variable counts, so setting it to 0 also rewrites the file. The
    // stream is a temporary that is closed at the end of this statement, so the text is on disk
    // before the next line opens it. Binary mode prevents newline translation, which would break
    // the byte comparison on Windows.
    if (std::getenv("VELMORANT_UPDATE_VECTORS")) std::ofstream(kVectorFile, std::ios::binary) << now;
    std::ifstream in(kVectorFile, std::ios::binary);
    // Stops here with the path in the message if the file cannot be opened, instead of reporting a
    // parse error or a huge difference.
    ASSERT_TRUE(in) << kVectorFile;
    std::stringstream text;
    text << in.rdbuf();
    // The file parses, and every answer is what the geometry gives now.
    auto doc = json::Document::parse(text.str());
    // Parsing comes before the comparison so that a damaged file is reported as a syntax error.
    // The parsed document is not used further.
    ASSERT_TRUE(doc) << doc.error();
    // The whole text is compared, so a change in key names, spacing or number formatting fails as
    // surely as a changed value.
    EXPECT_EQ(text.str(), now) << "label geometry changed; regenerate with VELMORANT_UPDATE_VECTORS=1";
}

}  // namespace
}  // namespace vel::overlay
