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

// "250m", "1.25km", "820ft", "0.2mi".
std::string format_label_distance(double metres, std::string_view units, bool metric_km);

// "#rrggbb" in lower case.
std::string hex_form(std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace vel::overlay
