// A JPEG source resized without a baked crop is decoded row by row into the
// resampler. Its output must be the whole-picture path's, byte for byte, and
// a damaged file must fail with the whole decode's text.
#include <gtest/gtest.h>

#include "codec/decode.h"
#include "export_support.h"
#include "fonts/render_options.h"
#include "host_export/export_single.h"
#include "support/fake_donor.h"

namespace vel::host_export {
namespace {

using testing::TempDir;

std::string fixture(const std::string& name) { return std::string(PIPELINE_FIXTURES) + "/" + name; }

class StreamedSource : public ::testing::Test {
protected:
    TempDir dir;
    fonts::FontStore store;
    svg_overlay::FontContext ctx =
        svg_overlay::FontContext::make(store, vel::test::FakeDonor::empty_host(), fonts::RenderOptions{});
    std::string out_dir = (dir.path() / "out").string();

    ExportResult run(const scene::ExportImageData& img, const scene::ExportProfile& profile) {
        ::testing::internal::CaptureStderr();
        auto r = export_single_image_with(img, profile, testing::quiet_style(), testing::no_anchor(), out_dir, 100,
                                          "overwrite", store, ctx);
        ::testing::internal::GetCapturedStderr();
        return r;
    }
};

tone::ToneColorAdjustments some_tone() {
    tone::ToneColorAdjustments a;
    a.version = 1;
    a.enabled = true;
    a.exposure = 0.4;
    a.contrast = 15;
    a.shadows = 20;
    return a;
}

// Each JPEG against a PNG of its own decoded pixels, which always takes the
// whole-picture path: shrunk, enlarged, with and without tone.
TEST_F(StreamedSource, SameBytesAsTheWholePicture) {
    const char* const names[] = {"odd-444.jpg", "odd-420.jpg", "odd-progressive.jpg", "odd-grey.jpg",
                                 "odd-cmyk.jpg"};
    for (const char* name : names) {
        const auto decoded = codec::decode_file(fixture(name));
        ASSERT_TRUE(decoded) << name;
        const auto rgb = codec::to_rgb8(*decoded).value();
        const std::string copy = dir.file(std::string(name) + ".png");
        testing::write_png(copy, rgb.width, rgb.height, rgb.pixels);
        for (uint32_t long_edge : {50u, 150u}) {
            for (bool toned : {false, true}) {
                const std::string tag = std::string(name) + " " + std::to_string(long_edge) + (toned ? " toned" : "");
                auto profile = testing::png_profile();
                profile.size_mode = "long_edge";
                profile.long_edge = long_edge;
                auto streamed = testing::photo(fixture(name), "streamed.png");
                auto whole = testing::photo(copy, "whole.png");
                if (toned) streamed.adjustments = whole.adjustments = some_tone();
                const auto a = run(streamed, profile);
                const auto b = run(whole, profile);
                ASSERT_TRUE(a.success && b.success) << tag << ": " << a.error.value_or(b.error.value_or(""));
                const auto pa = testing::decode_rgba(a.output_path);
                const auto pb = testing::decode_rgba(b.output_path);
                EXPECT_EQ(pa.width, long_edge) << tag;
                EXPECT_EQ(pa.width, pb.width) << tag;
                EXPECT_EQ(pa.height, pb.height) << tag;
                EXPECT_TRUE(pa.pixels == pb.pixels) << tag;
            }
        }
    }
}

// Damaged JPEGs fail the photo with the whole decode's text, wherever in the
// file the damage sits, also when a later step would fail as well.
TEST_F(StreamedSource, DamagedFilesFailAsTheWholeDecodeDoes) {
    struct Case {
        const char* name;
        std::optional<uint32_t> coord_width;  // 0: the output size is unusable too
    };
    const Case cases[] = {{"odd-420-cut.jpg", {}},     {"odd-420-no-eoi.jpg", {}}, {"odd-420-junk-tail.jpg", {}},
                          {"odd-progressive-no-eoi.jpg", {}},
                          {"truncated-photo.jpg", {}}, {"truncated-progressive.jpg", {}},
                          {"header-only-photo.jpg", {}}, {"empty.jpg", {}},      {"huge.jpg", {}},
                          {"odd-420-cut.jpg", 0u},     {"odd-420-no-eoi.jpg", 0u},
                          {"odd-420-cut-eoi.jpg", {}}, {"odd-420-tall.jpg", {}}, {"odd-420-marker.jpg", {}}};
    for (const auto& c : cases) {
        const auto bytes = testing::read_bytes(fixture(c.name));
        const auto whole = codec::decode_memory(bytes, codec::ImageFormat::Jpeg);
        ASSERT_FALSE(whole) << c.name;
        auto img = testing::photo(fixture(c.name), "damaged.jpg");
        img.coord_width = c.coord_width;
        const auto r = run(img, testing::jpeg_profile(50));
        EXPECT_FALSE(r.success) << c.name;
        EXPECT_EQ(r.error.value_or(""), "Failed to load image: " + whole.error()) << c.name;
        EXPECT_EQ(r.output_path, "");
    }
    // The text itself, for a file cut inside its scan.
    const auto cut = run(testing::photo(fixture("odd-420-cut.jpg"), "cut.jpg"), testing::jpeg_profile(50));
    EXPECT_EQ(cut.error.value_or(""), "Failed to load image: Format error decoding Jpeg: Premature end of JPEG file");
    EXPECT_FALSE(std::filesystem::exists(out_dir + "/damaged.jpg"));
}

}  // namespace
}  // namespace vel::host_export
