#include <sys/wait.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codec/decode.h"
#include "dng_builder.h"
#include "dng_walk/dng_walk.h"
#include "imaging/cache_paths.h"
#include "imaging/raw_convert.h"
#include "support.h"

namespace vel::imaging {
namespace {

using testing::TempDir;

TEST(RawFinish, WhitePointSamplesEverySixtyFourthPixel) {
    EXPECT_EQ(white_point_98({}), 1.0f);
    // 1 to 64 pixels give three samples: the largest of them wins.
    EXPECT_EQ(white_point_98(std::vector<std::uint16_t>{10, 300, 20}), 300.0f);
    std::vector<std::uint16_t> px(64 * 3, 60000);
    px[0] = 5, px[1] = 7, px[2] = 6;
    EXPECT_EQ(white_point_98(px), 7.0f);  // pixels 1..63 are not sampled
    EXPECT_EQ(white_point_98(std::vector<std::uint16_t>(300, 0)), 1.0f);
    // 100 sampled pixels (300 values): index 294 of the sorted list.
    std::vector<std::uint16_t> ramp(6400 * 3);
    for (std::size_t p = 0; p < 6400; ++p)
        for (int c = 0; c < 3; ++c) ramp[p * 3 + c] = std::uint16_t(p / 64 * 3 + c);
    EXPECT_EQ(white_point_98(ramp), 294.0f);
}

TEST(RawFinish, TransferEnds) {
    const struct {
        std::uint16_t v;
        float w;
        int want;
    } cases[] = {{0, 1000, 0}, {1000, 1000, 255}, {65535, 1000, 255}, {1, 65535, 0}, {100, 65535, 5}};
    for (const auto& c : cases) EXPECT_EQ(finish_sample(c.v, c.w), c.want) << c.v;
}

// Runs a block with a converter that always fails.
struct FailingConverter {
    TempDir dir;
    std::string script = testing::write_script(dir, "fail.sh", "echo '  no RAW support here ' >&2\nexit 3");
    testing::ScopedEnv env{"VELMORANT_RAWCONV", script};
};

std::string write_dng(const TempDir& dir, const std::string& name, const testing::DngSpec& spec) {
    const auto p = dir.file(name);
    testing::write_bytes(p, testing::make_dng(spec));
    return p;
}

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < s.size()) {
        auto nl = s.find('\n', at);
        if (nl == std::string::npos) nl = s.size();
        out.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

bool has_line(const std::vector<std::string>& lines, const std::string& want) {
    return std::find(lines.begin(), lines.end(), want) != lines.end();
}

codec::Image decode_rgb(const std::vector<std::uint8_t>& jpeg) {
    auto d = codec::decode_memory(jpeg, codec::ImageFormat::Jpeg);
    EXPECT_TRUE(d) << (d ? "" : d.error());
    return codec::to_rgb8(*d).value();
}

TEST(DngToTempJpeg, LinearDevelopMatchesLibRawReferenceAndCarriesMetadata) {
    FailingConverter conv;
    TempDir dir;
    const auto dng = write_dng(dir, "rggb.dng", {});

    ::testing::internal::CaptureStderr();
    const auto cached = dng_to_temp_jpeg(dng);
    const auto lines = lines_of(::testing::internal::GetCapturedStderr());
    ASSERT_TRUE(cached);
    EXPECT_EQ(*cached, path_text(cache_path_for(dng)));
    for (const auto& want : {
             std::string("[sips] Decoding: ") + dng,
             std::string("[sips] Failed (exit status: 3): no RAW support here"),
             std::string("[DNG] sips failed: Decode: sips exited with: exit status: 3 \u2014 no RAW support here "
                         "\u2014 trying LibRaw"),
             std::string("[DNG] make: Velmotest model: Bayer One"),
             std::string("[DNG] cpp: 1"),
             std::string("[DNG] cfa: RGGB"),
             std::string("[DNG] LibRaw: decoded Bayer 96x64"),
             std::string("[DNG] LibRaw: developed 96x64 (linear, pre-gamma)"),
             std::string("[DNG] temp JPEG enriched with EXIF from ") + dng,
             std::string("[DNG] temp JPEG carries the XMP packet from ") + dng,
             std::string("[DNG] Cache written: ") + *cached,
         })
        EXPECT_TRUE(has_line(lines, want)) << want;

    // Pixels: LibRaw's own linear output (dcraw_emu), finished by an
    // independent script.
    const auto ppm16 = dir.file("ref16.ppm"), ppm8 = dir.file("ref8.ppm");
    ASSERT_EQ(testing::run(fmt::format("dcraw_emu -w -o 1 -4 -t 0 -Z - {} > {}", testing::shell_quote(dng),
                                       testing::shell_quote(ppm16)))
                  .status,
              0);
    ASSERT_EQ(testing::run(fmt::format("python3 {}/finish_linear.py {} {}", VELMORANT_TEST_DATA, ppm16, ppm8)).status,
              0);
    const auto ref = testing::read_bytes(ppm8);
    const std::string header = "P6\n96 64\n255\n";
    ASSERT_EQ(std::string(ref.begin(), ref.begin() + long(header.size())), header);
    const auto ours = decode_rgb(testing::read_bytes(*cached));
    ASSERT_EQ(ours.width, 96u);
    ASSERT_EQ(ours.height, 64u);
    double sum = 0;
    for (std::size_t i = 0; i < ours.pixels.size(); ++i)
        sum += std::abs(int(ours.pixels[i]) - int(ref[header.size() + i]));
    const double mean_diff = sum / double(ours.pixels.size());
    RecordProperty("mean_abs_diff_levels", fmt::format("{:.3f}", mean_diff));
    EXPECT_LT(mean_diff, 2.0);

    // The DNG's GPS position and drone XMP travel with the JPEG.
    const auto tags = testing::run("exiftool -s -s -s -n -GPSLatitude -XMP-drone-dji:GimbalYawDegree " +
                                   testing::shell_quote(*cached));
    EXPECT_EQ(tags.out, "47.5034277777778\n+12.30\n");

    // A second request is a cache hit and converts nothing.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dng_to_temp_jpeg(dng), cached);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[DNG] Cache hit: " + *cached + "\n");
}

TEST(DngToTempJpeg, FallsBackInOrder) {
    FailingConverter conv;
    TempDir dir;
    testing::DngSpec grbg;
    grbg.cfa = {1, 0, 2, 1};
    testing::DngSpec undecodable;
    undecodable.compression = 8;
    testing::DngSpec bare = undecodable;
    bare.with_preview = bare.with_thumb = false;

    const struct {
        std::string name;
        testing::DngSpec spec;
        std::vector<std::string> lines;
        std::optional<dng::Dimensions> jpeg_size;  // nothing: no answer
    } cases[] = {
        {"grbg.dng", grbg,
         {"[DNG] cfa: GRBG", "[DNG] Non-RGGB CFA (GRBG) \u2014 trying sips for full-res decode",
          "[DNG] LibRaw failed: Decode: sips exited with: exit status: 3 \u2014 no RAW support here \u2014 using "
          "960px fallback"},
         dng::Dimensions{80, 60}},
        {"deflate.dng", undecodable, {}, dng::Dimensions{80, 60}},
        {"bare.dng", bare, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto dng = write_dng(dir, c.name, c.spec);
        ::testing::internal::CaptureStderr();
        const auto cached = dng_to_temp_jpeg(dng);
        const auto lines = lines_of(::testing::internal::GetCapturedStderr());
        for (const auto& want : c.lines) EXPECT_TRUE(has_line(lines, want)) << c.name << ": " << want;
        const auto fallback = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.starts_with("[DNG] LibRaw failed: ") && l.ends_with(" \u2014 using 960px fallback");
        });
        EXPECT_EQ(fallback, 1) << c.name;
        ASSERT_EQ(cached.has_value(), c.jpeg_size.has_value()) << c.name;
        if (cached) EXPECT_EQ(dng::get_jpeg_dimensions(testing::read_bytes(*cached)), c.jpeg_size) << c.name;
        else EXPECT_FALSE(status_readable(cache_path_for(dng)));
    }
    // A source that cannot be read fails on every path and answers nothing.
    EXPECT_FALSE(dng_to_temp_jpeg(dir.file("missing.dng")));
}

TEST(DngToTempJpeg, UsesTheConverterFirstAndCountsAnythingAtTheCachePathAsHit) {
    TempDir dir;
    const auto dng = write_dng(dir, "via-tool.dng", {});
    {
        // The real converter beside the test binaries.
        testing::ScopedEnv env("VELMORANT_RAWCONV", testing::bin("velmorant-rawconv"));
        ::testing::internal::CaptureStderr();
        const auto cached = dng_to_temp_jpeg(dng);
        const auto log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(cached);
        EXPECT_NE(log.find("[sips] Decoded "), std::string::npos) << log;
        EXPECT_EQ(log.find("trying LibRaw"), std::string::npos) << log;
        const auto img = decode_rgb(testing::read_bytes(*cached));
        EXPECT_EQ(img.width, 96u);
        EXPECT_EQ(img.height, 64u);
    }
    const auto other = write_dng(dir, "occupied.dng", {});
    std::filesystem::create_directories(cache_path_for(other));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dng_to_temp_jpeg(other), path_text(cache_path_for(other)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("[DNG] Cache hit: ", 0), 0u);
}

TEST(RawconvTool, DevelopsOrExplains) {
    TempDir dir;
    const auto dng = write_dng(dir, "tool.dng", {});
    const auto out = dir.file("out.jpg");
    const auto tool = testing::bin("velmorant-rawconv");
    auto r = testing::run(fmt::format("{} -s format jpeg -s formatOptions 95 {} --out {} 2>&1", tool, dng, out));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(dng::get_jpeg_dimensions(testing::read_bytes(out)), (dng::Dimensions{96, 64}));

    const auto text = dir.file("not-raw.dng");
    testing::write_text(text, "hello");
    const std::string failing[] = {
        fmt::format("{} -s format jpeg -s formatOptions 95 {} --out {}", tool, text, dir.file("x.jpg")),
        fmt::format("{} -s format png {} --out {}", tool, dng, dir.file("y.jpg")),
        fmt::format("{} -s format jpeg {}", tool, dng),
    };
    for (const auto& cmd : failing) {
        r = testing::run(cmd + " 2>&1");
        EXPECT_EQ(r.status, 1) << cmd;
        EXPECT_EQ(r.out.rfind("velmorant-rawconv: ", 0), 0u) << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.jpg")));
}

}  // namespace
}  // namespace vel::imaging
