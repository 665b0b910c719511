// Crop baking against libvips, its sampling geometry, and the overlay transform.
#include <cmath>

#include <gtest/gtest.h>

#include "codec/decode.h"
#include "crop/crop.h"
#include "fixtures.h"

namespace {

using namespace vel;
using codec::Image;
using pipeline_test::load_rgb;
using scene::ExportCrop;

ExportCrop crop_of(double cx, double cy, double w, double h, double angle) { return {cx, cy, w, h, angle, false}; }

// An image whose pixel (x, y) encodes its own position: R = x, G = y, B = x ^ y.
Image coordinates(uint32_t w, uint32_t h) {
    Image img{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img.row(y) + x * 3;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
        }
    return img;
}

TEST(BakeCrop, AxisAlignedEqualsVipsCrop) {
    const Image src = load_rgb("crop-source.png");
    const Image ref = load_rgb("crop-ref.png");  // vips crop at left 37, top 21, 150 × 90
    ASSERT_EQ(src.width, 300u);
    ASSERT_EQ(ref.width, 150u);
    auto out = crop::bake_crop(src, crop_of(37 + 75, 21 + 45, 150, 90, 0), std::nullopt, 300, 200);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->width, 150u);
    EXPECT_EQ(out->height, 90u);
    EXPECT_EQ(out->pixels, ref.pixels);
}

TEST(BakeCrop, Geometry) {
    const Image src = coordinates(200, 100);
    struct Case {
        const char* what;
        ExportCrop crop;
        std::optional<ExportCrop> source_crop;
        double coord_w, coord_h;
        uint32_t out_w, out_h;
        // Expected source pixel (x, y) sampled by output pixels (0, 0) and (out_w - 1, 0).
        int x00, y00, x10, y10;
    };
    const Case cases[] = {
        {"aligned", crop_of(100, 50, 40, 20, 0), std::nullopt, 200, 100, 40, 20, 80, 40, 119, 40},
        // Coordinate space at half size: one output pixel per source pixel.
        {"half-size space", crop_of(50, 25, 20, 10, 0), std::nullopt, 100, 50, 40, 20, 80, 40, 119, 40},
        // 90°: rows of the output run down the source's columns.
        {"rotated 90", crop_of(100, 50, 30, 20, 90), std::nullopt, 200, 100, 30, 20, 109, 35, 109, 64},
        {"past the border", crop_of(10, 10, 40, 20, 0), std::nullopt, 200, 100, 40, 20, 0, 0, 29, 0},
        // A source crop over the whole picture changes nothing.
        {"whole source crop", crop_of(100, 50, 40, 20, 0), crop_of(100, 50, 200, 100, 0), 200, 100, 40, 20, 80,
         40, 119, 40},
    };
    for (const auto& c : cases) {
        auto out = crop::bake_crop(src, c.crop, c.source_crop, c.coord_w, c.coord_h);
        ASSERT_TRUE(out.ok()) << c.what;
        ASSERT_EQ(out->width, c.out_w) << c.what;
        ASSERT_EQ(out->height, c.out_h) << c.what;
        const uint8_t* first = out->row(0);
        const uint8_t* last = out->row(0) + (c.out_w - 1) * 3;
        EXPECT_EQ(first[0], c.x00) << c.what;
        EXPECT_EQ(first[1], c.y00) << c.what;
        EXPECT_EQ(last[0], c.x10) << c.what;
        EXPECT_EQ(last[1], c.y10) << c.what;
    }

    // A 10 × 10 crop is stretched over the minimum of 16 × 16 pixels.
    auto small = crop::bake_crop(src, crop_of(50, 50, 10, 10, 0), std::nullopt, 200, 100);
    EXPECT_EQ(small->width, 16u);
    EXPECT_EQ(small->height, 16u);

    // A source that is itself an earlier crop: the rectangle (60..140, 30..70)
    // of the full picture. Cutting (80..120, 40..60) of the full picture out of
    // it gives the same pixels as cutting it from the full picture directly.
    auto earlier = crop::bake_crop(src, crop_of(100, 50, 80, 40, 0), std::nullopt, 200, 100);
    auto direct = crop::bake_crop(src, crop_of(100, 50, 40, 20, 0), std::nullopt, 200, 100);
    auto via = crop::bake_crop(*earlier, crop_of(100, 50, 40, 20, 0), crop_of(100, 50, 80, 40, 0), 200, 100);
    ASSERT_TRUE(via.ok());
    EXPECT_EQ(via->width, 16u);  // sized by the source-to-space scale, as documented
    auto via_full = crop::bake_crop(*earlier, crop_of(100, 50, 40, 20, 0), crop_of(100, 50, 80, 40, 0), 80, 40);
    EXPECT_EQ(via_full->pixels, direct->pixels);

    // Absurd crops fail before allocating instead of exhausting memory.
    auto absurd = crop::bake_crop(src, crop_of(0, 0, 1e9, 1e9, 0), std::nullopt, 200, 100);
    ASSERT_FALSE(absurd.ok());
    EXPECT_EQ(absurd.error(), "Memory limit exceeded");
}

TEST(CropOverlays, MovesEveryItemIntoTheFrame) {
    std::vector<scene::ExportPoi> pois(2);
    pois[0].x = 500;
    pois[0].y = 300;
    pois[0].label_offset_x = 10;
    pois[0].base_offset_y = 4;
    pois[1].x = 501;
    pois[1].y = 300;
    std::optional<scene::ExportAnchor> anchor = scene::ExportAnchor{"Home", 500, 301, 7, std::nullopt, true};
    std::optional<scene::BlockMarker> bm = scene::BlockMarker{};
    bm->points = {{500, 300, true}};
    bm->texts.resize(1);
    bm->texts[0].offset_x = 10;
    bm->texts[0].rotation = 5;
    std::vector<scene::FreeText> texts(1);
    texts[0].x = 500;
    texts[0].y = 300;
    texts[0].rotation = 90;

    crop::crop_overlays(crop_of(500, 300, 200, 100, 90), pois, anchor, bm, texts);
    auto near = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    EXPECT_TRUE(near(pois[0].x, 100) && near(pois[0].y, 50));
    EXPECT_TRUE(near(pois[1].x, 100) && near(pois[1].y, 49));  // one unit right of centre
    EXPECT_TRUE(near(pois[0].label_offset_x, 0) && near(pois[0].label_offset_y, -10));
    EXPECT_TRUE(near(pois[0].base_offset_x, 4) && near(pois[0].base_offset_y, 0));
    EXPECT_TRUE(near(anchor->x, 101) && near(anchor->y, 50));
    EXPECT_EQ(anchor->label_offset_y, 7);  // not a vector of the photo
    EXPECT_TRUE(near(bm->points[0].x, 100) && near(bm->points[0].y, 50));
    EXPECT_TRUE(bm->points[0].smooth);
    EXPECT_TRUE(near(bm->texts[0].offset_x, 0) && near(bm->texts[0].offset_y, -10));
    EXPECT_EQ(bm->texts[0].rotation, -85);
    EXPECT_EQ(texts[0].rotation, 0);

    // The overlay transform is the inverse of the sampling: an item placed on
    // a source pixel's centre lands on the output pixel that samples it.
    const Image src = coordinates(200, 100);
    const ExportCrop c = crop_of(90.3, 47.1, 60, 30, 23);
    auto out = crop::bake_crop(src, c, std::nullopt, 200, 100);
    std::vector<scene::ExportPoi> probe(1);
    probe[0].x = 95.5;
    probe[0].y = 50.5;
    std::optional<scene::ExportAnchor> no_anchor;
    std::optional<scene::BlockMarker> no_marker;
    std::vector<scene::FreeText> no_texts;
    crop::crop_overlays(c, probe, no_anchor, no_marker, no_texts);
    const int ox = int(probe[0].x * out->width / c.w), oy = int(probe[0].y * out->height / c.h);
    const uint8_t* p = out->row(oy) + ox * 3;
    EXPECT_NEAR(p[0], 95, 1);
    EXPECT_NEAR(p[1], 50, 1);
}

}  // namespace
