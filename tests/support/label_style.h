// A plain boxed label style for tests that draw labels: rounded box, full
// opacity, no base dots or shadow, metric units. Colours and size vary.
#pragma once

#include <string>

#include "scene/style_records.h"

namespace vel::test {

inline scene::LabelStyleExport boxed_label_style(std::string bg, std::string text, std::string border,
                                                 double font_size) {
    scene::LabelStyleExport s;
    s.mode = "boxed";
    s.bg_color = std::move(bg);
    s.text_color = std::move(text);
    s.border_color = std::move(border);
    s.font_size = font_size;
    s.shape = "rounded";
    s.opacity = 1;
    s.line_width = 2;
    s.units = "metric";
    s.show_base_dots = false;
    s.drop_shadow = false;
    return s;
}

}  // namespace vel::test
