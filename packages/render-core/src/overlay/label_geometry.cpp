/*
 * Turns text measurements, style sizes and anchor points into pixel boxes, baselines and radii for
 * labels, badges, icons, markers, logos and leaders, and formats distance texts. Functions keep no
 * state and return results by value, so they can be called in any order. Pills, address badges,
 * minimal labels and icons are built upward from the point they stand on, because y grows
 * downward. Vertical positions are summed in 64 bits or floating point and then saturated to 32
 * bits. On WebKit, pill, badge and minimal label widths are rounded before edges are derived from
 * them.
 */
#include "overlay/label_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "common/numeric.h"

namespace vel::overlay {

namespace {

// std::fmax ignores a NaN operand, which is the rule every "max" here follows.
std::uint32_t rounded_u32_at_least_1(double v) {
    const auto r = saturating_round<std::uint32_t>(v);
    return r < 1 ? 1 : r;
}

}  // namespace

std::uint32_t border_pixels(double border_width, double ui) {
    // Written as a negated test so that a NaN width also gives 0. A positive width never vanishes:
    // 0.3 at ui 1 becomes 1, while 1.875 truncates to 1.
    if (!(border_width > 0)) return 0;
    return saturating_trunc<std::uint32_t>(std::fmax(border_width * ui, 1.0));
}

// From label_y upward come the arrow, the lower border, the inner box and the upper border. With
// ui 1, size 12, a 15-pixel line, border 1 and an arrow, e is 8.16 and the inner height 31. A
// label_y of 100 then gives inner_top 60 and arrow_top 92, and the 8-pixel arrow ends at 100.
PillLayout pill(const PillInput& in) {
    PillLayout out;
    const double ui = in.unit;
    const double e = std::fmax(std::fmax(5.1 * ui, 0.68 * in.size), 1.0);
    const float content = (in.second_line ? in.line2_height : 0.0f) + in.line1_height;
    const std::uint32_t o = rounded_u32_at_least_1(2.0 * e + static_cast<double>(content));
    const std::int32_t t = in.arrow ? saturating_trunc<std::int32_t>(8.0 * ui) : 0;
    const std::uint32_t u = border_pixels(in.border_width, ui);
    // Any shape other than "square" or "pill" keeps this radius.
    double corner = 6;
    if (in.shape == "square") corner = 0;
    else if (in.shape == "pill") corner = 20;
    const std::int32_t v = sat_i32(std::int64_t(in.label_y) - (std::int64_t(u) + t + std::int64_t(o)));
    if (in.second_line) {
        // The second line sits a full first line height lower, so its own baseline is added to
        // line1_height, not to the first baseline.
        const double l2 = static_cast<double>(in.line1_height) + static_cast<double>(in.line2_baseline) + e;
        out.line2_baseline_y = sat_i32(std::int64_t(v) + saturating_round<std::int32_t>(l2));
    }
    out.line1_baseline_y =
        sat_i32(std::int64_t(v) + saturating_round<std::int32_t>(static_cast<double>(in.line1_baseline) + e));
    const double p = std::fmax(std::fmax(8.5 * ui, 1.105 * in.size), 1.0);
    double K = std::fmax(static_cast<double>(in.text_width) + 2.0 * p + 2.0 * u, 1.0);
    // Must come before left, inner_width and radius, which all derive from K. The left edge can
    // still fall on a half pixel: width 61 centred on 100 starts at 69.5.
    if (in.engine == fonts::PreviewEngine::WebKit) K = std::round(K);

    out.has_second_line = in.second_line;
    out.pad_x = p;
    out.pad_y = e;
    out.left = static_cast<double>(in.centre_x) - K / 2.0;
    out.width = K;
    out.inner_left = out.left + u;
    out.inner_width = K - 2.0 * u;
    out.border = u;
    out.arrow_height = t;
    out.inner_height = o;
    out.inner_top = v;
    out.outer_height = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(o) + 2ull * u, UINT32_MAX));
    out.text_x = static_cast<float>(out.left + u + p);
    const float radius_a = static_cast<float>(corner) * static_cast<float>(ui);
    const float half_w = static_cast<float>(K) / 2.0f;
    const float half_h = static_cast<float>(std::uint64_t(o) + 2ull * u) / 2.0f;
    // The radius never exceeds half the outer box, borders included. A "pill" at ui 1 with outer
    // height 33 gets 16.5 instead of 20, which makes its ends half circles.
    out.radius = std::fmin(std::fmin(radius_a, half_w), half_h);
    out.arrow_top = sat_i32(std::int64_t(v) + o + u);
    return out;
}

float name_size(double font_size, double ui) { return std::fmax(static_cast<float>(ui * font_size), 1.0f); }

float distance_size(float text_size, double ui) {
    // The floor wins once text_size drops below 10 * ui.
    return std::fmax(7.0f * static_cast<float>(ui), 0.7f * text_size);
}

float minimal_size(double font_size, double ui) {
    return std::fmax(static_cast<float>(2.0 * font_size * ui), 1.0f);
}

float suffix_gap(double ui) { return 6.0f * static_cast<float>(ui); }

float badge_size(double font_size, double ui) {
    const float k = static_cast<float>(font_size) / 11.0f;
    // address_badge computes its size with the same steps in the same order; keep the two alike,
    // or the single-precision results can differ.
    return k * 10.0f * static_cast<float>(ui);
}

BadgeLayout address_badge(const BadgeInput& in) {
    BadgeLayout out;
    const float k = static_cast<float>(in.font_size) / 11.0f;
    const float fui = static_cast<float>(in.ui);
    out.size = k * 10.0f * fui;
    out.border = border_pixels(in.border_width, in.ui);
    out.pad_x = std::fmax(k * 8.0f * fui, 1.0f);
    out.pad_y = std::fmax(k * 3.0f * fui, 1.0f);
    out.inner_height = std::max<std::uint32_t>(saturating_round<std::uint32_t>(2.0f * out.pad_y + in.line_height), 1);
    // Outer width, with both borders inside it; the inner box is later found by taking them off
    // again.
    float w = std::fmax(2.0f * out.pad_x + in.text_width + 2.0f * static_cast<float>(out.border), 1.0f);
    if (in.engine == fonts::PreviewEngine::WebKit) w = std::round(w);
    out.width = w;
    out.inner_left = static_cast<float>(in.centre_x) - w / 2.0f + static_cast<float>(out.border);
    out.inner_width = w - 2.0f * static_cast<float>(out.border);
    // Only the lower border lies between the inner box and bottom_y: bottom_y 50, inner height 20
    // and border 1 give 29.
    out.inner_top = sat_i32(std::int64_t(in.bottom_y) - out.inner_height - out.border);
    out.radius = fui * (k * 4.0f);
    out.text_x = out.inner_left + out.pad_x;
    out.baseline_y =
        sat_i32(std::int64_t(out.inner_top) + saturating_round<std::int32_t>(out.pad_y + in.line_baseline));
    return out;
}

MinimalLayout minimal_label(const MinimalInput& in) {
    MinimalLayout out;
    out.text_width = in.name_width + in.gap + in.distance_width;
    float w = std::fmax(out.text_width, 1.0f);
    if (in.engine == fonts::PreviewEngine::WebKit) w = std::round(w);
    out.width = w;
    float below = in.name_line_height - in.name_line_baseline;
    // Both texts share one baseline, so the one reaching further below it decides how far the
    // baseline is raised. With 5 and 4 pixels below, padding 6 and label_y 100, the baseline is
    // 89.
    if (in.distance) below = std::fmax(below, in.distance_line_height - in.distance_line_baseline);
    out.below = below;
    out.left = static_cast<float>(in.centre_x) - w / 2.0f;
    out.pad_bottom = std::fmax(static_cast<float>(6.0 * in.ui), 1.0f);
    out.baseline_y = saturating_round<std::int32_t>(static_cast<float>(in.label_y) - out.pad_bottom - below);
    // Measured from the left edge of the possibly rounded width, so name and distance shift
    // together and their gap stays exact.
    out.distance_x = out.left + in.name_width + in.gap;
    return out;
}

IconLayout icon_badge(double size, double ui, double border_width, std::int32_t x, std::int32_t y) {
    IconLayout out;
    out.border = border_pixels(border_width, ui);
    // The 31.2 * ui floor applies while size is under 7.8 * ui. Size 12 at ui 1 gives diameter 48,
    // radius 24, glyph 29 and dot radius 8.
    out.diameter = std::fmax(4.0 * size, 31.2 * ui);
    out.radius = std::max<std::int32_t>(saturating_trunc<std::int32_t>(out.diameter / 2.0), 1);
    out.glyph = std::max<std::uint32_t>(saturating_round<std::uint32_t>(0.6 * out.diameter), 1);
    out.dot_radius = saturating_trunc<std::int32_t>(std::fmax(0.35 * out.radius, 3.0));
    // Border plus radius, used twice: once to lift the centre above y, once more to reach the
    // outer top, so the circle's lower edge lands on y.
    const std::int64_t ur = std::int64_t(out.border) + out.radius;
    out.centre_y = sat_i32(std::int64_t(y) - ur);
    out.outer_left = std::int64_t(x) - ur;
    out.outer_top = sat_i32(std::int64_t(out.centre_y) - ur);
    out.outer_size = 2 * ur;
    // Integer halving: a 29-pixel glyph starts 14 pixels left of x and so extends 15 to the right.
    out.glyph_x = sat_i32(std::int64_t(x) - out.glyph / 2);
    out.glyph_y = sat_i32(std::int64_t(out.centre_y) - out.glyph / 2);
    return out;
}

MarkerPicture marker_picture(bool house, double ui, fonts::PreviewEngine engine) {
    const float fui = static_cast<float>(ui);
    const float k = engine == fonts::PreviewEngine::WebKit ? 10.32f : 12.0f;
    // Each part is rounded up separately so the room is never short. A house at ui 1 on WebKit has
    // pad 13, tip (28, 42) and a 56 x 56 picture.
    const std::uint64_t pad = saturating_trunc<std::uint32_t>(std::ceil(2.0f * fui + k * fui));
    const std::uint64_t hw = saturating_trunc<std::uint32_t>(std::ceil((house ? 28.0f : 24.0f) * fui * 0.5f));
    const std::uint64_t h = saturating_trunc<std::uint32_t>(std::ceil((house ? 28.0f : 32.0f) * fui));
    MarkerPicture out;
    out.margin = pad + 1;
    out.tip_x = pad + 1 + hw;
    out.tip_y = pad + 1 + h;
    out.width = 2 * out.tip_x;
    out.height = pad + 1 + out.tip_y;
    return out;
}

PointF anchor_dot_centre(std::int32_t ax, std::int32_t ay, double ui) {
    return {static_cast<float>(ax), static_cast<float>(ay) - 3.5f * static_cast<float>(ui)};
}

std::int32_t base_dot_reach(fonts::PreviewEngine, float shadow_dy, float shadow_blur, double ui) {
    // Three standard deviations of a box shadow (half its radius).
    const float k = 1.5f;
    // The final 2 pixels are not scaled by ui. Offset 1 and blur 4 at ui 1 give 12.5, rounded up
    // to 13.
    return saturating_trunc<std::int32_t>(std::ceil((shadow_dy + 3.5f + k * shadow_blur) * static_cast<float>(ui) + 2.0f));
}

LogoSize logo_drawn_size(std::uint32_t width, std::uint32_t height, double logo_size, double ui) {
    const double longer = std::fmax(logo_size, 20.0) * ui;
    const double f = longer / double(std::max(width, height));
    // The floor of 1 keeps very thin logos visible: 1000 x 3 drawn 20 wide would otherwise round
    // to height 0.
    return {std::max<std::uint32_t>(saturating_round<std::uint32_t>(width * f), 1),
            std::max<std::uint32_t>(saturating_round<std::uint32_t>(height * f), 1)};
}

LeaderRects leader(double line_width, double ui, std::optional<float> minimal_width, const LeaderEnds& e,
                   bool minimal) {
    LeaderRects out;
    const double w = line_width * ui;
    out.width = w;
    double xe = e.lx;
    if (minimal && minimal_width && *minimal_width > 0) {
        const double W = *minimal_width;
        // Keeps the end inside the text. With W 100, ui 1 and lx 200, the inset is 8 and the range
        // 158 to 242, so a base at x 120 ends at 158. Text narrower than twice the inset leaves no
        // range, and the end stays at lx.
        const double inset = std::fmax(3.0 * ui, 0.08 * W);
        const double lo = e.lx - W / 2.0 + inset;
        const double hi = e.lx + W / 2.0 - inset;
        if (lo <= hi) xe = std::fmin(std::fmax(static_cast<double>(e.bx), lo), hi);
    }
    out.end_x = saturating_trunc<std::int32_t>(xe);
    // A leg shorter than 2 pixels stays empty, so a straight leader has one rectangle and a very
    // short one may have none. The horizontal test uses the truncated end_x, which must be set
    // first.
    if (std::llabs(std::int64_t(e.ly) - e.by) >= 2) {
        out.vertical = RectD{e.bx - w / 2.0, double(std::min(e.by, e.ly)), e.bx + w / 2.0, double(std::max(e.by, e.ly))};
    }
    if (std::llabs(std::int64_t(out.end_x) - e.bx) >= 2) {
        out.horizontal =
            RectD{double(std::min(e.bx, out.end_x)), e.ly - w / 2.0, double(std::max(e.bx, out.end_x)), e.ly + w / 2.0};
    }
    return out;
}

std::string format_label_distance(double metres, std::string_view units, bool metric_km) {
    if (units == "imperial") {
        // The unit is chosen after rounding: 304.8 metres is 1000 feet and so prints as "0.2mi".
        const auto feet = saturating_round<std::int64_t>(metres * 3.28084);
        if (feet < 1000) return fmt::format("{}ft", feet);
        return fmt::format("{:.1f}mi", metres / 1609.344);
    }
    if (metric_km) {
        // Snapping to 50 metres decides the unit: 975 becomes 1000 and prints "1km", while 974
        // snaps to 950 and falls through to print unsnapped as "974m".
        const double m50 = std::round(metres / 50.0) * 50.0;
        if (m50 >= 1000.0) {
            // Two decimals hold every 50-metre step. Zeros are stripped before the point, so
            // "1.50" becomes "1.5" and "10.00" becomes "10", the point protecting the whole
            // number's own zero.
            std::string s = fmt::format("{:.2f}", m50 / 1000.0);
            while (!s.empty() && s.back() == '0') s.pop_back();
            while (!s.empty() && s.back() == '.') s.pop_back();
            return s + "km";
        }
    }
    return fmt::format("{}m", saturating_round<std::int64_t>(metres));
}

std::string hex_form(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return fmt::format("#{:02x}{:02x}{:02x}", r, g, b); }

}  // namespace vel::overlay
