/*
 * Exercises the path from a DNG file to a cached JPEG: first the external converter named by
 * VELMORANT_RAWCONV, then development in process with LibRaw, then the embedded preview. The tests
 * choose the path by pointing that variable at a failing script or at the real tool, and read the
 * path taken from the captured stderr lines. Synthetic DNGs supply the CFA, compression, crop and
 * damage of each case. Pixel results are compared with dcraw_emu output finished by a separate
 * script. A cached file short-circuits the next request for the same source, so tests that develop
 * one DNG twice must delete it in between.
 */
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
    // An empty image and an all-black one both answer 1, so the later division by the white point
    // never meets zero.
    EXPECT_EQ(white_point_98({}), 1.0f);
    // 1 to 64 pixels give three samples: the largest of them wins.
    EXPECT_EQ(white_point_98(std::vector<std::uint16_t>{10, 300, 20}), 300.0f);
    // 64 pixels hold a single sampling position, pixel 0, so the answer is the largest of 5, 7 and
    // 6 although the rest are at 60000.
    std::vector<std::uint16_t> px(64 * 3, 60000);
    px[0] = 5, px[1] = 7, px[2] = 6;
    EXPECT_EQ(white_point_98(px), 7.0f);  // pixels 1..63 are not sampled
    EXPECT_EQ(white_point_98(std::vector<std::uint16_t>(300, 0)), 1.0f);
    // 100 sampled pixels (300 values): index 294 of the sorted list.
    std::vector<std::uint16_t> ramp(6400 * 3);
    // The integer division comes first: pixels 0 to 63 share one triple, the next 64 another.
    // Sampled pixel k gives 3k, 3k+1 and 3k+2, so the sorted samples are 0 to 299, and index 300 *
    // 0.98 = 294 holds the value 294.
    for (std::size_t p = 0; p < 6400; ++p)
        for (int c = 0; c < 3; ++c) ramp[p * 3 + c] = std::uint16_t(p / 64 * 3 + c);
    EXPECT_EQ(white_point_98(ramp), 294.0f);
}

TEST(RawFinish, TransferEnds) {
    // Samples above the white point clamp to 255. The last row shows the tone curve: 100/65535 is
    // about 0.0015, and with sRGB's slope of 12.92 near black, times 255, that is 5.03. Plain
    // scaling would give 0.
    const struct {
        std::uint16_t v;
        float w;
        int want;
    } cases[] = {{0, 1000, 0}, {1000, 1000, 255}, {65535, 1000, 255}, {1, 65535, 0}, {100, 65535, 5}};
    for (const auto& c : cases) EXPECT_EQ(finish_sample(c.v, c.w), c.want) << c.v;
}

// Runs a block with a converter that always fails.
struct FailingConverter {
    // The member order matters. The script is written into dir, and env points at the script; on
    // destruction the variable is restored before the folder goes away.
    TempDir dir;
    // The blanks around the message are deliberate: the expected log lines carry it trimmed. Exit
    // code 3 reappears there as "exit status: 3".
    std::string script = testing::write_script(dir, "fail.sh", "echo '  no RAW support here ' >&2\nexit 3");
    testing::ScopedEnv env{"VELMORANT_RAWCONV", script};
};

std::string write_dng(const TempDir& dir, const std::string& name, const testing::DngSpec& spec) {
    const auto p = dir.file(name);
    testing::write_bytes(p, testing::make_dng(spec));
    return p;
}

// Splits at newlines and keeps empty lines inside the text. A final newline adds no empty last
// entry, and a last line without one is still returned: "a\n\nb" gives "a", "" and "b".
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

// Compares whole lines, so a longer line that merely contains the wanted text does not count. The
// order of the lines is not checked.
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
    // The default spec is a 96x64 RGGB image, the case the in-process path develops itself.
    const auto dng = write_dng(dir, "rggb.dng", {});

    ::testing::internal::CaptureStderr();
    const auto cached = dng_to_temp_jpeg(dng);
    const auto lines = lines_of(::testing::internal::GetCapturedStderr());
    // Stops here on failure, because the expected lines below dereference the result.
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
    // The reference must stay linear and unrotated: -w takes the camera white balance, -o 1
    // selects sRGB primaries, -4 writes linear 16-bit samples, -t 0 turns rotation off and -Z -
    // sends the picture to standard output.
    ASSERT_EQ(testing::run(fmt::format("dcraw_emu -w -o 1 -4 -t 0 -Z - {} > {}", testing::shell_quote(dng),
                                       testing::shell_quote(ppm16)))
                  .status,
              0);
    ASSERT_EQ(testing::run(fmt::format("python3 {}/finish_linear.py {} {}", VELMORANT_TEST_DATA, ppm16, ppm8)).status,
              0);
    const auto ref = testing::read_bytes(ppm8);
    const std::string header = "P6\n96 64\n255\n";
    // The header also fixes the size of the reference. Its 13 bytes are the offset at which the
    // pixels start in the comparison below.
    ASSERT_EQ(std::string(ref.begin(), ref.begin() + long(header.size())), header);
    const auto ours = decode_rgb(testing::read_bytes(*cached));
    ASSERT_EQ(ours.width, 96u);
    ASSERT_EQ(ours.height, 64u);
    // JPEG is lossy, so single pixels may differ. The mean absolute difference over all channels
    // has to stay below two levels of 255.
    double sum = 0;
    for (std::size_t i = 0; i < ours.pixels.size(); ++i)
        sum += std::abs(int(ours.pixels[i]) - int(ref[header.size() + i]));
    const double mean_diff = sum / double(ours.pixels.size());
    // Puts the measured difference into the test report, so drift is visible before the limit is
    // reached.
    RecordProperty("mean_abs_diff_levels", fmt::format("{:.3f}", mean_diff));
    EXPECT_LT(mean_diff, 2.0);

    // The DNG's GPS position and drone XMP travel with the JPEG.
    const auto tags = testing::run("exiftool -s -s -s -n -GPSLatitude -XMP-drone-dji:GimbalYawDegree " +
                                   testing::shell_quote(*cached));
    // The two values come in the order of the arguments. With -n the latitude is in decimal
    // degrees, while the XMP value keeps its sign and trailing zero as text.
    EXPECT_EQ(tags.out, "47.5034277777778\n+12.30\n");

    // A second request is a cache hit and converts nothing.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dng_to_temp_jpeg(dng), cached);
    // The log is compared as a whole, so one extra line from a conversion would fail this.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[DNG] Cache hit: " + *cached + "\n");
}

TEST(DngToTempJpeg, FallsBackInOrder) {
    FailingConverter conv;
    TempDir dir;
    testing::DngSpec grbg;
    // CFA codes are 0 for red, 1 for green and 2 for blue, so this 2x2 tile reads G R / B G.
    grbg.cfa = {1, 0, 2, 1};
    testing::DngSpec undecodable;
    // 8 is Deflate in the TIFF and DNG compression tag. In this setup it makes both the converter
    // and the in-process path fail.
    undecodable.compression = 8;
    testing::DngSpec bare = undecodable;
    // With neither preview nor thumbnail, the last fallback has nothing to take.
    bare.with_preview = bare.with_thumb = false;

    // The GRBG case asks the converter a second time, since the in-process path sends CFAs other
    // than RGGB there. That failure is then reported under the LibRaw prefix. 80x60 is the size of
    // the embedded preview, well below the 96x64 raw image, so the dimensions tell which path
    // answered.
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
        // The fallback line must appear once in each case, even for the bare DNG where the
        // fallback then finds nothing.
        const auto fallback = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.starts_with("[DNG] LibRaw failed: ") && l.ends_with(" \u2014 using 960px fallback");
        });
        EXPECT_EQ(fallback, 1) << c.name;
        ASSERT_EQ(cached.has_value(), c.jpeg_size.has_value()) << c.name;
        // A failed conversion must leave nothing at the cache path, because a leftover would be
        // taken for a hit next time.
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
        // Finding no such line shows that the converter's picture was used and the in-process path
        // was not entered.
        EXPECT_EQ(log.find("trying LibRaw"), std::string::npos) << log;
        const auto img = decode_rgb(testing::read_bytes(*cached));
        EXPECT_EQ(img.width, 96u);
        EXPECT_EQ(img.height, 64u);
    }
    const auto other = write_dng(dir, "occupied.dng", {});
    // Puts a directory where the JPEG would go. The hit test looks for existence alone, so even
    // this is answered as cached.
    std::filesystem::create_directories(cache_path_for(other));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dng_to_temp_jpeg(other), path_text(cache_path_for(other)));
    // rfind with start position 0 matches at the beginning only, which makes it a prefix test.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("[DNG] Cache hit: ", 0), 0u);
}

// Raw data lost from a file cut short, or damaged inside: LibRaw would
// develop it into a black or broken picture. Both RAW paths refuse it, and
// the embedded preview stands in when there is one.
TEST(DngToTempJpeg, DamagedRawDataIsNeverDeveloped) {
    FailingConverter conv;
    TempDir dir;
    testing::DngSpec lossless;
    // 7 is JPEG compression in DNG, used here for losslessly coded raw data.
    lossless.compression = 7;
    testing::DngSpec bare = lossless;
    bare.with_preview = bare.with_thumb = false;
    // Restart markers where entropy-coded data should be: LibRaw reports
    // corrupted data and carries on.
    auto corrupted = [](const testing::DngSpec& spec) {
        // The second argument is the share of the raw data that is kept: 1.0 keeps all of it, 0
        // none. The raw data sits at the end of the file, so offsets counted from the end fall
        // inside it.
        auto dng = testing::make_cut_dng(spec, 1.0);
        const std::size_t from = dng.size() - 1200;
        // Overwrites 599 byte pairs with FF D3 and leaves the last two bytes of the file alone.
        // The length is unchanged, so the truncation check passes and the decoder itself has to
        // notice the damage.
        for (std::size_t i = from; i + 1 < dng.size() - 2; i += 2) dng[i] = 0xFF, dng[i + 1] = 0xD3;
        return dng;
    };
    // Cut files are told apart from damaged ones by the start of the message; the byte position
    // after it is left open because it depends on the layout of the file. The bare variants have
    // no preview and so must give no answer.
    const struct Case {
        std::string name;
        std::vector<std::uint8_t> file;
        std::string reason;  // the start of the decoder's message
        std::optional<dng::Dimensions> jpeg_size;
    } cases[] = {
        {"cut-before-raw.dng", testing::make_cut_dng(lossless, 0), "raw data truncated: strip 1 of 1 ends at byte ",
         dng::Dimensions{80, 60}},
        {"cut-in-raw.dng", testing::make_cut_dng(lossless, 0.5), "raw data truncated: strip 1 of 1 ends at byte ",
         dng::Dimensions{80, 60}},
        {"cut-plain.dng", testing::make_cut_dng({}, 0.3), "raw data truncated: strip 1 of 1 ends at byte ",
         dng::Dimensions{80, 60}},
        {"bare-cut.dng", testing::make_cut_dng(bare, 0), "raw data truncated: ", std::nullopt},
        {"corrupted.dng", corrupted(lossless), "corrupted raw data near byte ", dng::Dimensions{80, 60}},
        {"bare-corrupted.dng", corrupted(bare), "corrupted raw data near byte ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dng = dir.file(c.name);
        testing::write_bytes(dng, c.file);
        ::testing::internal::CaptureStderr();
        const auto cached = dng_to_temp_jpeg(dng);
        const auto lines = lines_of(::testing::internal::GetCapturedStderr());
        const auto fallback = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.starts_with("[DNG] LibRaw failed: ") && l.ends_with(" \u2014 using 960px fallback");
        });
        // The iterator is dereferenced next, so a missing line has to end the test here.
        ASSERT_NE(fallback, lines.end());
        EXPECT_EQ(fallback->rfind("[DNG] LibRaw failed: Decode: " + c.reason, 0), 0u) << *fallback;
        // A broken picture could still be replaced by the preview later, so the log is checked
        // too: development must not have been reported.
        EXPECT_FALSE(has_line(lines, "[DNG] LibRaw: developed 96x64 (linear, pre-gamma)"));
        ASSERT_EQ(cached.has_value(), c.jpeg_size.has_value());
        if (cached) EXPECT_EQ(dng::get_jpeg_dimensions(testing::read_bytes(*cached)), c.jpeg_size);
        else EXPECT_FALSE(status_readable(cache_path_for(dng)));
    }

    // The same file whole, with its raw data last, still develops.
    const auto whole = dir.file("whole.dng");
    // The control case: it has the same layout and compression as the damaged files, so their
    // refusal comes from the damage and not from the way they are built.
    testing::write_bytes(whole, testing::make_cut_dng(lossless, 1.0));
    ::testing::internal::CaptureStderr();
    const auto cached = dng_to_temp_jpeg(whole);
    const auto log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(cached) << log;
    EXPECT_NE(log.find("[DNG] LibRaw: developed 96x64 (linear, pre-gamma)"), std::string::npos) << log;
    const auto img = decode_rgb(testing::read_bytes(*cached));
    ASSERT_EQ(img.width, 96u);
    // Not black: the scene's mean level is well above it.
    double mean = 0;
    for (auto v : img.pixels) mean += v;
    // Black output would have a mean of 0. The limit of 60 leaves room for JPEG loss and
    // differences in tone.
    EXPECT_GT(mean / double(img.pixels.size()), 60.0);
}

// The centre of the near-white pixels of an image, in pixel indices.
std::pair<double, double> white_centre(const codec::Image& img) {
    // Averages the column and row indices of pixels whose darkest channel is at least 240, so
    // bright coloured pixels are left out. Without such a pixel the answer is (-1, -1), which
    // fails the position checks instead of dividing by zero.
    double sx = 0, sy = 0, n = 0;
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) {
            const auto* p = &img.pixels[(std::size_t(y) * img.width + x) * 3];
            if (std::min({p[0], p[1], p[2]}) >= 240) sx += x, sy += y, ++n;
        }
    return n ? std::pair{sx / n, sy / n} : std::pair{-1.0, -1.0};
}

// The last development stage cuts the picture to the DNG's default crop,
// counted from the active area, in both RAW paths: the bright raw square
// lands where the crop puts it.
TEST(DngToTempJpeg, DevelopedPictureIsTheDefaultCrop) {
    TempDir dir;
    testing::DngSpec spec;
    spec.width = 192, spec.height = 128;
    spec.compression = 7;
    // The order is top, left, bottom, right: 186 - 6 = 180 wide and 124 - 4 = 120 high.
    spec.active_area = {4, 6, 124, 186};   // 180 x 120 from (6, 4)
    // The order is left, top, width, height, counted from the active area. In the raw image the
    // crop starts at (6 + 5, 4 + 3) = (11, 7).
    spec.default_crop = {5, 3, 168, 112};  // from (11, 7) of the raw image
    spec.spot = std::pair<std::uint32_t, std::uint32_t>{100, 60};
    const auto dng = dir.file("cropped.dng");
    testing::write_bytes(dng, testing::make_dng(spec));
    // The square's centre, (102, 62) in the raw image, in the picture's pixel indices.
    auto near_spot = [](const codec::Image& img) {
        const auto [x, y] = white_centre(img);
        // The half pixel turns an edge coordinate into an index: pixels 100 to 103 have their
        // centre at 102, but their mean index is 101.5. The expected position is therefore (90.5,
        // 54.5). Ignoring the crop would shift it by 11 columns and 7 rows, far outside the
        // tolerance.
        EXPECT_NEAR(x, 102 - 11 - 0.5, 0.5);
        EXPECT_NEAR(y, 62 - 7 - 0.5, 0.5);
    };

    // In process, after the converter failed.
    {
        // Lives in its own block, so the variable is restored before the converter part sets it
        // again.
        FailingConverter conv;
        ::testing::internal::CaptureStderr();
        const auto cached = dng_to_temp_jpeg(dng);
        const auto lines = lines_of(::testing::internal::GetCapturedStderr());
        ASSERT_TRUE(cached);
        EXPECT_TRUE(has_line(lines, "[DNG] LibRaw: decoded Bayer 192x128"));
        EXPECT_TRUE(has_line(lines, "[DNG] LibRaw: default crop 168x112 at (5, 3) of 180x120"));
        EXPECT_TRUE(has_line(lines, "[DNG] LibRaw: developed 168x112 (linear, pre-gamma)"));
        const auto img = decode_rgb(testing::read_bytes(*cached));
        ASSERT_EQ(img.width, 168u);
        ASSERT_EQ(img.height, 112u);
        near_spot(img);
        // Without this the second half would be a cache hit for the same DNG and the converter
        // would never run.
        std::filesystem::remove(*cached);

        // Pixels: LibRaw's own linear output of the active area, cut at the
        // crop and finished by the independent script.
        const auto ppm16 = dir.file("crop16.ppm"), ppm8 = dir.file("crop8.ppm");
        ASSERT_EQ(testing::run(fmt::format("dcraw_emu -w -o 1 -4 -t 0 -Z - {} > {}", testing::shell_quote(dng),
                                           testing::shell_quote(ppm16)))
                      .status,
                  0);
        // dcraw_emu writes the full 180x120 active area. The extra arguments cut it to the same
        // 168x112 at (5, 3) before the comparison.
        ASSERT_EQ(testing::run(fmt::format("python3 {}/finish_linear.py {} {} 5 3 168 112", VELMORANT_TEST_DATA,
                                           ppm16, ppm8))
                      .status,
                  0);
        const auto ref = testing::read_bytes(ppm8);
        const std::string header = "P6\n168 112\n255\n";
        ASSERT_EQ(std::string(ref.begin(), ref.begin() + long(header.size())), header);
        double sum = 0;
        for (std::size_t i = 0; i < img.pixels.size(); ++i)
            sum += std::abs(int(img.pixels[i]) - int(ref[header.size() + i]));
        EXPECT_LT(sum / double(img.pixels.size()), 2.0);
    }
    // Through the converter process.
    {
        // The same square position and size are required from the separate process, so the two
        // paths cannot drift apart in how they apply the crop.
        testing::ScopedEnv env("VELMORANT_RAWCONV", testing::bin("velmorant-rawconv"));
        ::testing::internal::CaptureStderr();
        const auto cached = dng_to_temp_jpeg(dng);
        const auto log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(cached) << log;
        EXPECT_EQ(log.find("trying LibRaw"), std::string::npos) << log;
        const auto img = decode_rgb(testing::read_bytes(*cached));
        ASSERT_EQ(img.width, 168u);
        ASSERT_EQ(img.height, 112u);
        near_spot(img);
    }
}

TEST(RawconvTool, DevelopsOrExplains) {
    TempDir dir;
    const auto dng = write_dng(dir, "tool.dng", {});
    const auto out = dir.file("out.jpg");
    const auto tool = testing::bin("velmorant-rawconv");
    // These arguments are the command line the converter has to understand; 2>&1 brings its
    // messages into r.out for the failure output.
    auto r = testing::run(fmt::format("{} -s format jpeg -s formatOptions 95 {} --out {} 2>&1", tool, dng, out));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(dng::get_jpeg_dimensions(testing::read_bytes(out)), (dng::Dimensions{96, 64}));

    const auto text = dir.file("not-raw.dng");
    testing::write_text(text, "hello");
    // Raw data cut off, or damaged: one line saying so, no picture.
    testing::DngSpec lossless;
    lossless.compression = 7;
    const auto cut = dir.file("cut.dng"), damaged = dir.file("damaged.dng");
    testing::write_bytes(cut, testing::make_cut_dng(lossless, 0.4));
    auto bytes = testing::make_cut_dng(lossless, 1.0);
    // FF D5 is another JPEG restart marker, written over the tail of the raw data while the file
    // length stays the same.
    for (std::size_t i = bytes.size() - 1000; i < bytes.size() - 4; i += 2) bytes[i] = 0xFF, bytes[i + 1] = 0xD5;
    testing::write_bytes(damaged, bytes);
    // One row each for a file that is no DNG, an unsupported output format, a missing --out, cut
    // raw data and damaged raw data.
    const struct {
        std::string cmd, says;
    } failing[] = {
        {fmt::format("{} -s format jpeg -s formatOptions 95 {} --out {}", tool, text, dir.file("x.jpg")), text},
        {fmt::format("{} -s format png {} --out {}", tool, dng, dir.file("y.jpg")), "only -s format jpeg"},
        {fmt::format("{} -s format jpeg {}", tool, dng), "usage: "},
        {fmt::format("{} -s format jpeg -s formatOptions 95 {} --out {}", tool, cut, dir.file("x.jpg")),
         cut + ": raw data truncated: strip 1 of 1 ends at byte "},
        {fmt::format("{} -s format jpeg -s formatOptions 95 {} --out {}", tool, damaged, dir.file("x.jpg")),
         damaged + ": corrupted raw data near byte "},
    };
    for (const auto& f : failing) {
        r = testing::run(f.cmd + " 2>&1");
        EXPECT_EQ(r.status, 1) << f.cmd;
        EXPECT_EQ(r.out.rfind("velmorant-rawconv: ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(f.says), std::string::npos) << r.out;
        // One newline means one line. The caller copies the tool's message into its own log line,
        // which several lines would break up.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
    // Three of the failing commands name x.jpg as output, and none of them may leave a partial
    // file there.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.jpg")));
}

}  // namespace
}  // namespace vel::imaging
