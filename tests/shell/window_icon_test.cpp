// The icon compiled into the program for its windows.
#include "shell/window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace vel::shell {
namespace {

int alpha_at(GdkPixbuf* pb, int x, int y) {
    const guchar* p = gdk_pixbuf_read_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb) + x * 4;
    return p[3];
}

// Every size decodes to a square of that size with an alpha channel, and holds
// the drawing: a transparent corner outside the rounded tile, an opaque centre.
TEST(WindowIcon, EverySizeDecodesAndHoldsTheDrawing) {
    std::vector<std::string> problems;
    auto icons = decode_window_icons(&problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    ASSERT_EQ(icons.size(), window_icon_images().size());
    std::vector<int> sizes;
    for (std::size_t i = 0; i < icons.size(); ++i) {
        GdkPixbuf* pb = icons[i];
        const int n = window_icon_images()[i].size;
        sizes.push_back(n);
        EXPECT_EQ(gdk_pixbuf_get_width(pb), n);
        EXPECT_EQ(gdk_pixbuf_get_height(pb), n);
        ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pb)) << n;
        EXPECT_EQ(alpha_at(pb, 0, 0), 0) << n;
        EXPECT_EQ(alpha_at(pb, n - 1, n - 1), 0) << n;
        EXPECT_EQ(alpha_at(pb, n / 2, n / 2), 255) << n;
        g_object_unref(pb);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 128, 256}));
}

}  // namespace
}  // namespace vel::shell
