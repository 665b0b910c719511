// Output size for every sizing mode, and the pinning of the scale-fixing side.
#include <gtest/gtest.h>

#include "codec/output_size.h"

namespace {

using namespace vel;
using vel::codec::calculate_output_size;
using vel::codec::OutputSize;

// Builds a profile in which the mode and the four optional sides are set independently. That lets
// a case pair a mode with a side it does not use: "long_edge" given only a short edge of 1000 is
// expected to keep 6000 × 4000.
scene::ExportProfile profile(const char* mode, std::optional<uint32_t> le, std::optional<uint32_t> se,
                             std::optional<uint32_t> cw, std::optional<uint32_t> ch, bool dont_enlarge) {
    scene::ExportProfile p;
    p.name = "Export";
    p.format = "jpeg";
    p.quality = 90;
    // The mode is passed on verbatim, so the "Long_Edge" row shows that matching is
    // case-sensitive: it keeps the source size.
    p.size_mode = mode;
    p.long_edge = le;
    p.short_edge = se;
    p.custom_width = cw;
    p.custom_height = ch;
    p.dont_enlarge = dont_enlarge;
    return p;
}

TEST(OutputSize, Modes) {
    const auto none = std::nullopt;
    struct Case {
        uint32_t w, h;
        scene::ExportProfile p;
        OutputSize want;
    };
    // One scale serves both sides. With 3000 × 1000 requested for 6000 × 4000, the ratios are 0.5
    // and 0.25; the smaller wins, giving 1500 × 1000. The free side loses its fraction: 4000 ×
    // 2048 / 6000 = 1365.33 becomes 1365.
    const Case cases[] = {
        {6000, 4000, profile("long_edge", 2048, none, none, none, false), {2048, 1365}},
        {4000, 6000, profile("long_edge", 2048, none, none, none, false), {1365, 2048}},
        {6000, 4000, profile("short_edge", none, 1000, none, none, false), {1500, 1000}},
        {6000, 4000, profile("dimensions", none, none, 3000, none, false), {3000, 2000}},
        {6000, 4000, profile("dimensions", none, none, 3000, 1000, false), {1500, 1000}},
        {6000, 4000, profile("dimensions", none, none, none, none, false), {6000, 4000}},
        {1200, 800, profile("long_edge", 2048, none, none, none, true), {1200, 800}},
        {1200, 800, profile("long_edge", 2048, none, none, none, false), {2048, 1365}},
        {1200, 800, profile("short_edge", none, 400, none, none, true), {600, 400}},
        {6000, 4000, profile("Long_Edge", 2048, none, none, none, false), {6000, 4000}},
        {6000, 4000, profile("long_edge", none, 1000, none, none, false), {6000, 4000}},
        {6000, 4000, profile("original", 2048, none, none, none, false), {6000, 4000}},
        // w × (2048 / w) falls just below 2048 in floating point for this width.
        {103, 50, profile("long_edge", 2048, none, none, none, false), {2048, 994}},
        {500, 500, profile("long_edge", 333, none, none, none, false), {333, 333}},
        {103, 50, profile("dimensions", none, none, 2048, 5000, false), {2048, 994}},
        // Degenerate bases: saturated sides, which the exporter refuses later.
        {0, 0, profile("long_edge", 2048, none, none, none, false), {0, 0}},
        {0, 100, profile("long_edge", 2048, none, none, none, false), {0, 2048}},
        {100, 0, profile("short_edge", none, 50, none, none, false), {4294967295u, 0}},
        {100, 0, profile("short_edge", none, 50, none, none, true), {100, 0}},
    };
    for (const auto& c : cases) {
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message
        // identifies the row by source size and mode.
        const OutputSize got = calculate_output_size(c.w, c.h, c.p);
        EXPECT_EQ(got, c.want) << c.w << "x" << c.h << " " << c.p.size_mode << " -> " << got.width << "x"
                               << got.height;
    }
}

TEST(OutputSize, RequestedSideIsExactForEveryWidth) {
    // The literal product truncates to L - 1 for about one width in eight.
    for (uint32_t w = 1; w <= 5000; ++w) {
        // A height of w / 2 + 1 never exceeds w (1 gives 1, 2 gives 2, 3 gives 2), so the width is
        // always the long edge. Enlarging must stay allowed, or widths below 2048 would keep their
        // own size.
        const OutputSize got = calculate_output_size(w, w / 2 + 1, profile("long_edge", 2048, {}, {}, {}, false));
        ASSERT_EQ(got.width, 2048u) << w;
    }
}

}  // namespace
