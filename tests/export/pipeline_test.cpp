#include <gtest/gtest.h>

#include <cmath>

#include "export_support.h"
#include "fonts/render_options.h"
#include "host_export/export_single.h"
#include "metadata/preserved_metadata.h"
#include "support/fake_donor.h"

namespace vel::host_export {
namespace {

using testing::TempDir;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

class ExportSingle : public ::testing::Test {
protected:
    TempDir dir;
    fonts::FontStore store;
    svg_overlay::FontContext ctx =
        svg_overlay::FontContext::make(store, vel::test::FakeDonor::empty_host(), fonts::RenderOptions{});
    std::string out_dir = (dir.path() / "out").string();

    ExportResult run(const scene::ExportImageData& img, const scene::ExportProfile& profile,
                     const std::string& policy = "overwrite", double preview_width = 100) {
        CaptureStderr();
        auto r = export_single_image_with(img, profile, testing::quiet_style(), testing::no_anchor(), out_dir,
                                          preview_width, policy, store, ctx);
        last_stderr = GetCapturedStderr();
        return r;
    }
    std::string last_stderr;
};

TEST_F(ExportSingle, SkipComesBeforeAnyReading) {
    testing::write_text(dir.file("broken.jpg"), "not a jpeg");
    std::filesystem::create_directories(out_dir);
    testing::write_text(out_dir + "/taken.jpg", "old");
    const auto r = run(testing::photo(dir.file("broken.jpg"), "taken.jpg"), testing::jpeg_profile(), "skip");
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.error, std::optional<std::string>("Skipped (file exists)"));
    EXPECT_EQ(r.output_path, out_dir + "/taken.jpg");
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(testing::read_bytes(out_dir + "/taken.jpg").size(), 3u);
    EXPECT_EQ(last_stderr, "");  // nothing was drawn either
    // Without an existing output the photo is read, and this one does not decode.
    const auto fresh = run(testing::photo(dir.file("broken.jpg"), "fresh.jpg"), testing::jpeg_profile(), "skip");
    EXPECT_FALSE(fresh.success);
    EXPECT_EQ(fresh.error->rfind("Failed to load image: ", 0), 0u);
}

TEST_F(ExportSingle, FailureTexts) {
    testing::write_jpeg(dir.file("ok.jpg"), 40, 30);
    testing::write_text(dir.file("blocker"), "a file where a folder should be");
    struct Case {
        scene::ExportImageData img;
        scene::ExportProfile profile;
        double preview_width;
        std::string want;  // prefix
    };
    const Case cases[] = {
        {testing::photo(dir.file("missing.jpg"), "a.jpg"), testing::jpeg_profile(), 100,
         "Failed to load image: No such file or directory (os error 2)"},
        {testing::photo(dir.file("raw.dng"), "a.jpg"), testing::jpeg_profile(), 100, "Failed to load image: "},
        {testing::photo(dir.file("ok.jpg"), "../escape.jpg"), testing::jpeg_profile(), 100,
         "Invalid output name: ../escape.jpg"},
        {testing::photo(dir.file("ok.jpg"), "a.jpg"), testing::jpeg_profile(), 0, "Invalid preview width: 0"},
        {testing::photo(dir.file("ok.jpg"), "a.jpg"), testing::jpeg_profile(), NAN, "Invalid preview width: NaN"},
        {testing::photo(dir.file("ok.jpg"), "a.jpg"), testing::jpeg_profile(), -5, "Invalid preview width: -5"},
        {testing::photo(dir.file("ok.jpg"), "a.jpg"), testing::png_profile(), 100,
         "Failed to save: The encoder or decoder for Jpeg does not support the color type `Rgba8`"},
        {testing::photo(dir.file("ok.jpg"), "a.png"), testing::jpeg_profile(), 100, ""},
    };
    for (const auto& c : cases) {
        const auto r = run(c.img, c.profile, "overwrite", c.preview_width);
        if (c.want.empty()) {
            EXPECT_TRUE(r.success) << r.error.value_or("");
            continue;
        }
        EXPECT_FALSE(r.success) << c.want;
        EXPECT_EQ(r.output_path, "");
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->substr(0, c.want.size()), c.want);
    }
    // The folder is only made after the pixel work, and a file in its way fails it.
    out_dir = dir.file("blocker") + "/sub";
    const auto blocked = run(testing::photo(dir.file("ok.jpg"), "a.jpg"), testing::jpeg_profile());
    EXPECT_EQ(blocked.error->rfind("Failed to create output directory: ", 0), 0u) << *blocked.error;
}

// A boundary above the limit fails its photo before the photo is read; one at
// the limit, a walk over the whole photo that crosses itself everywhere, is drawn.
TEST_F(ExportSingle, BoundaryPointLimit) {
    testing::write_jpeg(dir.file("ok.jpg"), 64, 48);
    auto lattice = [](std::size_t n) {
        scene::BlockMarker b;
        for (std::size_t i = 0; i < n; ++i)
            b.points.push_back({double((i * 7919) % 64), double((i * 104729) % 48), false});
        b.stroke_color = b.fill_color = "#FFFFFF";
        b.stroke_width = 3;
        b.outside_color = "#000000";
        b.outside_opacity = 0.4;
        return b;
    };
    auto over = testing::photo(dir.file("missing.jpg"), "tangle.jpg");
    over.block_marker = lattice(scene::kMaxBoundaryPoints + 1);
    const auto refused = run(over, testing::jpeg_profile());
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.error, std::optional<std::string>(
                                 "tangle.jpg: the boundary has 10001 points, more than the 10000 a boundary may have"));
    auto at = testing::photo(dir.file("ok.jpg"), "at.jpg");
    at.block_marker = lattice(scene::kMaxBoundaryPoints);
    const auto drawn = run(at, testing::jpeg_profile());
    EXPECT_TRUE(drawn.success) << drawn.error.value_or("");
}

// An output that cannot be made fails the save, whatever the source; a source
// that cannot be decoded within the memory limit fails the load, whatever
// the output. Nothing is written either way.
TEST_F(ExportSingle, OutputSizeAndMemoryLimitFailureKinds) {
    testing::write_jpeg(dir.file("ok.jpg"), 40, 30);
    const std::string fixtures = PIPELINE_FIXTURES;
    auto zero = testing::jpeg_profile();
    zero.size_mode = "dimensions";
    zero.custom_width = 0;
    auto huge_png = testing::png_profile();
    huge_png.size_mode = "long_edge";
    huge_png.long_edge = 100000;
    struct Case {
        std::string source, output;
        scene::ExportProfile profile;
        std::string want;
    };
    const Case cases[] = {
        {dir.file("ok.jpg"), "a.jpg", zero, "Failed to save: Output size 0x0 is not usable"},
        // 100000 x 75000 RGBA is far beyond the limit.
        {dir.file("ok.jpg"), "a.jpg", testing::jpeg_profile(100000), "Failed to save: Memory limit exceeded"},
        {dir.file("ok.jpg"), "a.png", huge_png, "Failed to save: Memory limit exceeded"},
        // Headers of 30000 x 30000 and 60000 x 60000 pixels.
        {fixtures + "/huge.png", "a.jpg", testing::jpeg_profile(), "Failed to load image: Memory limit exceeded"},
        {fixtures + "/huge.png", "a.jpg", testing::jpeg_profile(100), "Failed to load image: Memory limit exceeded"},
        {fixtures + "/huge.jpg", "a.jpg", testing::jpeg_profile(), "Failed to load image: Memory limit exceeded"},
    };
    for (const auto& c : cases) {
        const auto r = run(testing::photo(c.source, c.output), c.profile);
        EXPECT_FALSE(r.success) << c.want;
        EXPECT_EQ(r.error.value_or(""), c.want) << c.source << " -> " << c.output;
        EXPECT_EQ(r.output_path, "");
        EXPECT_FALSE(std::filesystem::exists(out_dir + "/" + c.output)) << c.want;
    }
}

// A JPEG profile with a transparent canvas writes black where nothing was drawn.
TEST_F(ExportSingle, TransparentJpegIsBlackAndLongEdgeIsKept) {
    testing::write_jpeg(dir.file("src.jpg"), 80, 40);
    auto profile = testing::jpeg_profile(50);
    profile.transparent = true;
    const auto r = run(testing::photo(dir.file("src.jpg"), "t.jpg"), profile);
    ASSERT_TRUE(r.success) << r.error.value_or("");
    const auto img = testing::decode_rgba(r.output_path);
    EXPECT_EQ(img.width, 50u);
    EXPECT_EQ(img.height, 25u);
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) ASSERT_LE(img.pixels[i] + img.pixels[i + 1], 4) << i;
}

// Rating 0 never creates a packet; on a cropped photo (which has one) it
// clears any rating, and another rating is written into it.
TEST_F(ExportSingle, RatingZeroOnlyWhereAPacketExists) {
    testing::write_jpeg(dir.file("src.jpg"), 64, 48);
    auto img = testing::photo(dir.file("src.jpg"), "r.jpg");
    img.rating = 0;
    auto plain = run(img, testing::jpeg_profile());
    ASSERT_TRUE(plain.success);
    EXPECT_FALSE(metadata::extract_metadata(testing::read_bytes(plain.output_path)).xmp);
    img.crop = scene::ExportCrop{32, 24, 40, 30, 0, true};
    auto cropped = run(img, testing::jpeg_profile());
    ASSERT_TRUE(cropped.success);
    const auto xmp = metadata::extract_metadata(testing::read_bytes(cropped.output_path)).xmp;
    ASSERT_TRUE(xmp);
    const std::string packet(xmp->begin(), xmp->end());
    EXPECT_EQ(packet.find("Rating"), std::string::npos);
    EXPECT_NE(packet.find("CropW"), std::string::npos);
    img.rating = 3;
    img.output_filename = "r3.jpg";
    auto rated = run(img, testing::jpeg_profile());
    ASSERT_TRUE(rated.success);
    const auto xmp3 = metadata::extract_metadata(testing::read_bytes(rated.output_path)).xmp;
    ASSERT_TRUE(xmp3);
    EXPECT_NE(std::string(xmp3->begin(), xmp3->end()).find("Rating"), std::string::npos);
    // coords_only leaves the pixels uncut: they are the crop, and the output
    // at "Original" has their size, not the crop's 40 x 30 coordinate units.
    const auto pixels = testing::decode_rgba(cropped.output_path);
    EXPECT_EQ(pixels.width, 64u);
    EXPECT_EQ(pixels.height, 48u);
}

// A resized copy that kept its EXIF: 150 x 84 pixels in a coordinate space
// of 406 x 228 (the declared size). Output sizes come from the pixels, so
// "Original" and "Don't enlarge" never upscale; a crop is measured in them.
TEST_F(ExportSingle, OutputSizesFollowThePicturesPixelsNotTheDeclaredSize) {
    testing::write_jpeg(dir.file("resized.jpg"), 150, 84);
    auto img = testing::photo(dir.file("resized.jpg"), "out.jpg");
    img.coord_width = 406;
    img.coord_height = 228;
    auto enlarge = testing::jpeg_profile(300);
    enlarge.dont_enlarge = false;
    auto keep = testing::jpeg_profile(300);
    keep.dont_enlarge = true;
    struct Case {
        const char* name;
        scene::ExportProfile profile;
        std::optional<scene::ExportCrop> crop;
        std::uint32_t w, h;
    };
    const Case cases[] = {
        {"original", testing::jpeg_profile(), std::nullopt, 150, 84},
        {"don't enlarge past the pixels", keep, std::nullopt, 150, 84},
        {"long edge 300, enlarging allowed", enlarge, std::nullopt, 300, 168},
        {"long edge 100", testing::jpeg_profile(100), std::nullopt, 100, 56},
        // Half the declared width and height, cut from the pixels: 75 x 42.
        {"original of a crop", testing::jpeg_profile(), scene::ExportCrop{203, 114, 203, 114, 0, false}, 75, 42},
        {"don't enlarge a crop", keep, scene::ExportCrop{203, 114, 203, 114, 0, false}, 75, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        img.crop = c.crop;
        const auto r = run(img, c.profile);
        ASSERT_TRUE(r.success) << r.error.value_or("");
        const auto out = testing::decode_rgba(r.output_path);
        EXPECT_EQ(out.width, c.w);
        EXPECT_EQ(out.height, c.h);
    }
}

scene::BlockMarker centre_boundary() {
    scene::BlockMarker b;
    b.points = {{30, 20, false}, {90, 20, false}, {90, 60, false}, {30, 60, false}};
    return b;
}

// Black and white outside: inside pixels are those of an export without a
// boundary, byte for byte; outside pixels are grey.
TEST_F(ExportSingle, BlackAndWhiteOutsideLeavesTheInsideAlone) {
    testing::write_png(dir.file("colour.png"), 120, 80, testing::colour_rgb(120, 80));
    auto img = testing::photo(dir.file("colour.png"), "plain.png");
    const auto plain = run(img, testing::png_profile());
    ASSERT_TRUE(plain.success) << plain.error.value_or("");
    img.output_filename = "bw.png";
    img.block_marker = centre_boundary();
    img.block_marker->outside_bw_on = true;
    const auto bw = run(img, testing::png_profile());
    ASSERT_TRUE(bw.success) << bw.error.value_or("");
    EXPECT_NE(last_stderr.find("[BoundaryExport] Drawing block marker: 4 points, closed=true, scale=(1.0000,1.0000)"),
              std::string::npos);
    const auto a = testing::decode_rgba(plain.output_path);
    const auto b = testing::decode_rgba(bw.output_path);
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    int inside = 0, outside = 0;
    for (std::uint32_t y = 0; y < 80; ++y)
        for (std::uint32_t x = 0; x < 120; ++x) {
            const auto* p = &a.pixels[(std::size_t(y) * 120 + x) * 4];
            const auto* q = &b.pixels[(std::size_t(y) * 120 + x) * 4];
            if (x >= 30 && x < 90 && y >= 20 && y < 60) {
                ++inside;
                ASSERT_TRUE(std::equal(p, p + 4, q)) << x << "," << y;
            } else {
                ++outside;
                ASSERT_TRUE(q[0] == q[1] && q[1] == q[2]) << x << "," << y;
            }
        }
    EXPECT_EQ(inside, 60 * 40);
    EXPECT_GT(outside, 0);
}

// Blur outside on a grey ramp: the photo's border keeps its brightness.
TEST_F(ExportSingle, BlurOutsideDoesNotDarkenTheBorder) {
    std::vector<std::uint8_t> ramp(120 * 80 * 3);
    for (std::uint32_t y = 0; y < 80; ++y)
        for (std::uint32_t x = 0; x < 120; ++x)
            for (int c = 0; c < 3; ++c) ramp[(std::size_t(y) * 120 + x) * 3 + c] = std::uint8_t(40 + x * 180 / 119);
    testing::write_png(dir.file("ramp.png"), 120, 80, ramp);
    auto img = testing::photo(dir.file("ramp.png"), "ramp.png");
    img.block_marker = centre_boundary();
    img.block_marker->outside_blur_on = true;
    img.block_marker->outside_blur = 6;
    const auto r = run(img, testing::png_profile());
    ASSERT_TRUE(r.success) << r.error.value_or("");
    const auto out = testing::decode_rgba(r.output_path);
    auto at = [&](std::uint32_t x, std::uint32_t y) { return int(out.pixels[(std::size_t(y) * 120 + x) * 4]); };
    auto orig = [&](std::uint32_t x) { return int(ramp[std::size_t(x) * 3]); };
    for (std::uint32_t y : {0u, 1u, 40u, 78u, 79u}) {
        EXPECT_GE(at(0, y), orig(0)) << y;          // left edge: never darker
        EXPECT_GE(at(119, y), orig(119) - 12) << y;  // right edge: a ramp's end only loses its slope
    }
    for (std::uint32_t y : {0u, 5u, 75u}) {
        EXPECT_NEAR(at(60, y), orig(60), 2) << y;  // away from the ends a ramp blurs onto itself
    }
}

}  // namespace
}  // namespace vel::host_export
