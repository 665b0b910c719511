// Box geometry of the export's labels and leaders, in output pixels. The
// interface's preview lays its labels out with the same constants and the
// same single-precision steps, so both sides put a label on the same pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fonts/render_options.h"

namespace vel::overlay {

struct PillInput {
    std::string_view shape;
    double unit = 0;          // ui
    double size = 0;          // (icon size when positive, else font size) * ui
    double border_width = 0;  // preview pixels
    float line1_height = 0, line1_baseline = 0;
    std::int32_t centre_x = 0;
    std::int32_t label_y = 0;  // where the arrow tip ends
    float text_width = 0;
    bool second_line = false;
    float line2_height = 0, line2_baseline = 0;
    fonts::PreviewEngine engine = fonts::PreviewEngine::WebKit;
    bool arrow = false;
};

struct PillLayout {
    bool has_second_line = false;
    std::int32_t line2_baseline_y = 0;
    double pad_x = 0, pad_y = 0;
    double left = 0;
    double width = 0;
    double inner_left = 0;
    double inner_width = 0;
    std::uint32_t border = 0;
    std::int32_t arrow_height = 0;
    std::uint32_t inner_height = 0;
    std::int32_t inner_top = 0;
    std::uint32_t outer_height = 0;
    float radius = 0;
    float text_x = 0;
    std::int32_t line1_baseline_y = 0;
    std::int32_t arrow_top = 0;
};

PillLayout pill(const PillInput& in);

// Border width in output pixels: 0 for a non-positive width, else at least 1.
std::uint32_t border_pixels(double border_width, double ui);

struct LeaderEnds {
    std::int32_t bx = 0, by = 0;  // base point
    std::int32_t lx = 0, ly = 0;  // label point
};

struct RectD {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const RectD&, const RectD&) = default;
};

struct LeaderRects {
    std::optional<RectD> vertical;
    std::optional<RectD> horizontal;
    double width = 0;
    std::int32_t end_x = 0;
};

// The L-shaped leader from the base point up to the label's row, then across.
// A minimal label's leader ends inside the text, `minimal_width` wide.
LeaderRects leader(double line_width, double ui, std::optional<float> minimal_width, const LeaderEnds& ends,
                   bool minimal);

// Text sizes as the drawing functions use them (single precision).
float name_size(double font_size, double ui);          // a boxed label's bold name
float distance_size(float text_size, double ui);       // the distance under a name, a minimal label's suffix
float minimal_size(double font_size, double ui);       // a minimal label's name
float suffix_gap(double ui);                           // between a minimal label's name and distance
float badge_size(double font_size, double ui);         // the anchor's address badge

// The address badge above a pin or house, its bottom edge at `bottom_y`.
struct BadgeInput {
    double font_size = 0;  // the label style's font size
    double ui = 0;
    double border_width = 0;
    float line_height = 0, line_baseline = 0;
    float text_width = 0;
    std::int32_t centre_x = 0;
    std::int32_t bottom_y = 0;
    fonts::PreviewEngine engine = fonts::PreviewEngine::WebKit;
};

struct BadgeLayout {
    float size = 0;
    float pad_x = 0, pad_y = 0;
    std::uint32_t border = 0;
    std::uint32_t inner_height = 0;
    float width = 0;  // outer, border included
    float inner_left = 0, inner_width = 0;
    std::int32_t inner_top = 0;
    float radius = 0;
    float text_x = 0;
    std::int32_t baseline_y = 0;
};

BadgeLayout address_badge(const BadgeInput& in);

// A minimal label's text standing on (centre_x, label_y).
struct MinimalInput {
    float name_width = 0;
    float gap = 0, distance_width = 0;  // both 0 without a distance
    bool distance = false;              // a distance line is drawn (its line box counts)
    float name_line_height = 0, name_line_baseline = 0;
    float distance_line_height = 0, distance_line_baseline = 0;
    std::int32_t centre_x = 0, label_y = 0;
    double ui = 0;
    fonts::PreviewEngine engine = fonts::PreviewEngine::WebKit;
};

struct MinimalLayout {
    float text_width = 0;  // name, gap and distance
    float width = 0;       // what the text is centred with (whole pixels on WebKit)
    float left = 0;
    float pad_bottom = 0;
    float below = 0;
    std::int32_t baseline_y = 0;
    float distance_x = 0;
};

MinimalLayout minimal_label(const MinimalInput& in);

// The icon circle standing on (x, y); `size` is the font size times ui.
struct IconLayout {
    std::uint32_t border = 0;
    double diameter = 0;
    std::int32_t radius = 0;
    std::uint32_t glyph = 0;
    std::int32_t dot_radius = 0;
    std::int32_t centre_y = 0;
    std::int64_t outer_left = 0;
    std::int32_t outer_top = 0;
    std::int64_t outer_size = 0;
    std::int32_t glyph_x = 0, glyph_y = 0;
};

IconLayout icon_badge(double size, double ui, double border_width, std::int32_t x, std::int32_t y);

// The pin or house picture with room for its drop shadow; the marker's tip
// is at (tip_x, tip_y) and `margin` is the room past the marker on each side.
struct MarkerPicture {
    std::uint64_t margin = 0;
    std::uint64_t tip_x = 0, tip_y = 0;
    std::uint64_t width = 0, height = 0;
};

MarkerPicture marker_picture(bool house, double ui, fonts::PreviewEngine engine);

// Centre of the anchor's base dot, which stands on the anchor point.
struct PointF {
    float x = 0, y = 0;
};
PointF anchor_dot_centre(std::int32_t ax, std::int32_t ay, double ui);

// Half size of the square a base dot is drawn in with its shadow.
std::int32_t base_dot_reach(fonts::PreviewEngine engine, float shadow_dy, float shadow_blur, double ui);

// A logo scaled so its longer side is max(20, logo_size) * ui, at least 1 x 1.
struct LogoSize {
    std::uint32_t width = 0, height = 0;
};
LogoSize logo_drawn_size(std::uint32_t width, std::uint32_t height, double logo_size, double ui);

// "250m", "1.25km", "820ft", "0.2mi".
std::string format_label_distance(double metres, std::string_view units, bool metric_km);

// "#rrggbb" in lower case.
std::string hex_form(std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace vel::overlay
