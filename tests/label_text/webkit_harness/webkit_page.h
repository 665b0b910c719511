// Lays label text out in a real WebKitGTK view (the label CSS the interface
// uses) and reports what the DOM measured plus a snapshot of the page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vel::label_harness {

struct PageFont {
    std::string family;
    std::vector<std::uint8_t> regular;  // declared at weight 400
    std::vector<std::uint8_t> bold;     // declared at weight 700 (may be empty)
    bool light = false;                 // white text on black (the labels' case) instead of black on white
};

struct PageRow {
    std::string text;
    float size = 24;
    int weight = 400;
    bool use_page_font = true;  // false: the generic sans-serif family (fontconfig's choice)
};

struct RowMeasure {
    double left = 0, top = 0;    // span left and line box top, page pixels
    double width = 0;            // DOM width of the span
    double baseline = 0;         // from the line box top
    std::vector<double> char_x;  // per UTF-16 unit (low surrogates repeat), from the span's left
    std::vector<std::string> char_font;  // reserved: WebKit does not expose the used face
};

struct PageResult {
    std::vector<RowMeasure> rows;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // snapshot, straight RGBA
    std::string error;
};

inline constexpr int kRowPitch = 80;   // px between row tops
inline constexpr int kRowLeft = 20;
inline constexpr int kRowTop = 20;

// Runs GTK on the calling thread; needs a display (run under xvfb-run).
PageResult measure_page(const PageFont& font, const std::vector<PageRow>& rows, int page_width);

}  // namespace vel::label_harness
