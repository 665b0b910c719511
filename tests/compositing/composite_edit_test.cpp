/*
 * Tests composite_edit from two sides: by direct calls on a parameter struct, and through a
 * headless command whose JSON answer and standard error are read back. Most cases write a
 * generated scene as a JPEG into a temporary folder, add an edit as base64 or as a path, and then
 * compare the returned path, size, shift or error text. The folder and naming rules and the
 * reading of parameters are also tested alone. The fixture near the end builds one large photo and
 * a transformed copy that its tests share. The exiftool and ImageMagick programs must be
 * installed.
 */
#include <cmath>
#include <functional>
#include <numbers>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codec/decode.h"
#include "codec/encode.h"
#include "common/number_format.h"
#include "../imaging/dng_builder.h"
#include "fixtures.h"
#include "common/base64.h"
#include "imaging/cache_paths.h"
#include "imaging/composite_edit.h"
#include "json/document.h"

namespace vel::imaging {
namespace {

using testing::TempDir;

// Quality is narrowed to eight bits before it reaches the encoder, so a caller must keep it in
// range: 300 would arrive as 44.
std::vector<std::uint8_t> jpeg_of(const codec::Image& img, int quality = 92) {
    return codec::encode_jpeg(img.pixels, img.width, img.height, std::uint8_t(quality)).value();
}

// The picture depends only on size and seed, so equal arguments give equal scenes. Reusing a name
// replaces the earlier file, which the aspect ratio test relies on.
std::string write_scene_jpeg(const TempDir& dir, const std::string& name, std::uint32_t w, std::uint32_t h,
                             std::uint32_t seed = 1) {
    const auto p = dir.file(name);
    testing::write_bytes(p, jpeg_of(testing::make_scene(w, h, seed)));
    return p;
}

// Three -s options make exiftool print bare values, one to a line, and a tag that is absent prints
// nothing. An empty result therefore means that none of the three tags is present.
std::string exif_tags(const std::string& file) {
    return testing::run("exiftool -s -s -s -Make -Model -Artist " + testing::shell_quote(file)).out;
}

// Everything is brought to three bytes per pixel, because psnr walks two pixel arrays by one index
// and needs the same layout in both.
codec::Image decode(const std::string& path) { return codec::to_rgb8(codec::decode_file(path).value()).value(); }

// Sets the original's path and leaves the other fields at their defaults. Tests assign a fresh
// result to drop settings of an earlier call, such as base64 data that would win over a path.
CompositeEditParams params(const std::string& original) {
    CompositeEditParams p;
    p.original_path = original;
    return p;
}

struct Invoked {
    int status = -1;
    std::string answer;  // the final line
    std::string err;     // standard error
};

// The command through the headless harness, with its own cache folder.
Invoked invoke(const TempDir& dir, const json::Ordered& args) {
    // The arguments go in by way of a file on standard input, since a base64 picture can be longer
    // than a single command-line argument may be.
    const auto in = dir.file("args.json"), err = dir.file("stderr.txt");
    testing::write_text(in, json::dump(args));
    // The cache variable stands before the command, so it holds for that child alone and the test
    // process keeps its own environment. Standard error goes to a file to keep it apart from the
    // answer.
    const auto r = testing::run("XDG_CACHE_HOME=" + testing::shell_quote(dir.file("xdg-cache")) + " " +
                                testing::bin("velmorant-invoke") + " --timeout 900 composite_edit - < " +
                                testing::shell_quote(in) + " 2> " + testing::shell_quote(err));
    Invoked out{r.status, r.out, ""};
    while (!out.answer.empty() && out.answer.back() == '\n') out.answer.pop_back();
    // Trailing newlines must be gone by now, or the last newline would be the one at the very end
    // and the answer would come out empty. For example "note\n{...}\n" is first cut to
    // "note\n{...}" and then to "{...}".
    if (const auto nl = out.answer.rfind('\n'); nl != std::string::npos) out.answer = out.answer.substr(nl + 1);
    const auto e = testing::read_bytes(err);
    out.err.assign(e.begin(), e.end());
    return out;
}

TEST(CompositeEdit, ParamsReadInBothForms) {
    // The array form fills the fields by position, with null for one that is not given. The whole
    // number 2 is accepted where a fraction is allowed.
    auto p = json::parse_as<CompositeEditParams>(
                 R"(["/p.jpg", null, "/e.jpg", null, "retouch", 0.5, 2, false, true])")
                 .value();
    EXPECT_EQ(p.original_path, "/p.jpg");
    EXPECT_FALSE(p.edit_jpeg_base64);
    EXPECT_EQ(p.edit_jpeg_path, "/e.jpg");
    EXPECT_EQ(p.action, "retouch");
    EXPECT_EQ(p.blur_frac, 0.5);
    EXPECT_EQ(p.detail_gain, 2.0);
    EXPECT_EQ(p.replace_mask, false);
    EXPECT_EQ(p.direct, true);
    // In the object form only the original's path is required: an unknown key is ignored, and null
    // for a flag does not turn it on.
    p = json::parse_as<CompositeEditParams>(R"({"original_path":"/p.jpg","unknown":1,"direct":null})").value();
    EXPECT_FALSE(p.direct);
    struct Bad {
        const char* text;
        const char* error;
    } bad[] = {
        {R"({"direct":true})", "missing field `original_path`"},
        {R"({"original_path":"/p.jpg","action":"a","action":"b"})", "duplicate field `action`"},
        {R"({"original_path":"/p.jpg","direct":"yes"})", "invalid type: string \"yes\", expected a boolean"},
    };
    for (const auto& b : bad) {
        const auto r = json::parse_as<CompositeEditParams>(b.text);
        ASSERT_FALSE(r) << b.text;
        // The expected text is searched for anywhere in the message, so the parser may add a
        // position or other context around it.
        EXPECT_NE(r.error().find(b.error), std::string::npos) << r.error();
    }
}

TEST(CompositeEdit, FileNamesAndFolder) {
    // Only the last extension is dropped and the result always ends in .jpg, so IMG.1.JPG keeps
    // its inner dot as IMG.1. A name that is not valid UTF-8, or a path without a file name, falls
    // back to the word image.
    EXPECT_EQ(composite_file_name("/a/b/photo.jpg", "retouch", 17), "edit-photo-retouch-17.jpg");
    EXPECT_EQ(composite_file_name("/a/b/IMG.1.JPG", "edit", 0), "edit-IMG.1-edit-0.jpg");
    EXPECT_EQ(composite_file_name("/a/b/\xff\xfe.jpg", "edit", 3), "edit-image-edit-3.jpg");
    EXPECT_EQ(composite_file_name("/", "edit", 3), "edit-image-edit-3.jpg");

    TempDir dir;
    // The call makes the folder as well as naming it, which the next check confirms. A bare file
    // name has no parent folder to use and leads to the cache folder.
    EXPECT_EQ(composite_folder(dir.file("photo.jpg")), dir.path() / ".velmorant");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / ".velmorant"));
    EXPECT_EQ(composite_folder("photo.jpg"), cache_folder());
    // A folder that cannot be made sends the result to the cache folder.
    TempDir blocked;
    // A plain file already holding the name makes creating the folder fail for every user, which
    // withdrawn permissions would not do for root.
    testing::write_text(blocked.file(".velmorant"), "not a folder");
    EXPECT_EQ(composite_folder(blocked.file("photo.jpg")), cache_folder());
}

TEST(CompositeEdit, Failures) {
    TempDir dir;
    const auto photo = write_scene_jpeg(dir, "photo.jpg", 160, 120);
    const auto photo_b64 = base64_encode(testing::read_bytes(photo));
    testing::write_text(dir.file("notes.txt"), "not an image");
    auto truncated = testing::read_bytes(photo);
    // The first third still holds the JPEG signature, so the format is recognised and the failure
    // comes from the decoding itself. Its detail text is left open, hence the prefix in the table.
    truncated.resize(truncated.size() / 3);
    testing::write_bytes(dir.file("cut.jpg"), truncated);

    // Each case changes a valid set of parameters that names the good photo but no edit. The
    // missing DNG case supplies no edit either and still expects the DNG error, which pins that
    // the original is dealt with before the edit is asked for.
    struct Case {
        std::string name;
        std::function<void(CompositeEditParams&)> set;
        std::string error;  // whole text, or a prefix ending in ": "
    } cases[] = {
        {"missing original", [&](auto& p) { p.original_path = dir.file("none.jpg"); p.edit_jpeg_base64 = photo_b64; },
         "open failed: No such file or directory (os error 2)"},
        {"missing DNG", [&](auto& p) { p.original_path = dir.file("none.DNG"); }, "DNG decode failed"},
        {"no edit", [](auto&) {}, "edit_jpeg_base64 or edit_jpeg_path required"},
        {"bad base64", [](auto& p) { p.edit_jpeg_base64 = "abc"; }, "bad base64: Invalid padding"},
        {"missing edit file", [&](auto& p) { p.edit_jpeg_path = dir.file("gone.jpg"); },
         "recovery read failed: No such file or directory (os error 2)"},
        {"edit is a folder", [&](auto& p) { p.edit_jpeg_path = dir.path().string(); },
         "recovery read failed: Is a directory (os error 21)"},
        {"edit not an image", [&](auto& p) { p.edit_jpeg_path = dir.file("notes.txt"); },
         "edit decode failed: The image format could not be determined"},
        {"edit truncated", [&](auto& p) { p.edit_jpeg_path = dir.file("cut.jpg"); }, "edit decode failed: "},
        {"output folder missing",
         [&](auto& p) { p.edit_jpeg_base64 = photo_b64; p.output_path = dir.file("no/such/out.jpg"); },
         "write failed: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        auto p = params(photo);
        c.set(p);
        const auto r = composite_edit(p);
        ASSERT_FALSE(r) << c.name;
        if (c.error.ends_with(": ")) EXPECT_TRUE(r.error().starts_with(c.error)) << c.name << ": " << r.error();
        else EXPECT_EQ(r.error(), c.error) << c.name;
    }
    // The hidden folder was made before the edit turned out missing; no file in it.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / ".velmorant"));

    // The action word becomes part of a file name.
    TempDir other;
    // A second folder is needed because the cases above have already made the hidden one in the
    // first. Its absence at the end shows that a bad action is refused before anything is created.
    const auto photo2 = write_scene_jpeg(other, "photo.jpg", 64, 48);
    // The length 3 is given so that the zero byte stays inside the string. Without it the text
    // would end at "a", which is no bad action.
    for (const std::string& action : std::vector<std::string>{"a/b", "a\\b", std::string("a\0b", 3), ".", ".."}) {
        auto p = params(photo2);
        p.edit_jpeg_base64 = photo_b64;
        p.action = action;
        const auto r = composite_edit(p);
        ASSERT_FALSE(r) << action;
        EXPECT_EQ(r.error(), "bad action: " + action);
    }
    EXPECT_FALSE(std::filesystem::exists(other.path() / ".velmorant"));
}

// The difference is measured against the original's ratio: 127/50 = 2.54 is 1.02 times 127/51,
// just at the limit. The last row is also 2% on paper, but in double arithmetic 1.02 − 1 lands
// slightly above 0.02 and is refused. Rearranging the formula in the code under test can therefore
// flip either row.
TEST(CompositeEdit, AspectRatioCheck) {
    TempDir dir;
    struct Case {
        std::uint32_t wo, ho, we, he;
        std::string error;  // empty: accepted
    } cases[] = {
        {400, 300, 100, 100, "provider changed aspect ratio (1.000 vs 1.333) — refusing to composite"},
        {400, 300, 128, 96, ""},
        {127, 51, 127, 50, ""},  // a relative difference of exactly 0.02 passes
        {100, 100, 102, 100, "provider changed aspect ratio (1.020 vs 1.000) — refusing to composite"},
    };
    for (const auto& c : cases) {
        auto p = params(write_scene_jpeg(dir, "o.jpg", c.wo, c.ho));
        p.edit_jpeg_base64 = base64_encode(jpeg_of(testing::make_scene(c.we, c.he)));
        p.output_path = dir.file("out.jpg");
        p.direct = true;
        const auto r = composite_edit(p);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << r.error();
            // The direct path gives the result the edit's size, so the width to expect is the
            // edit's and not the original's.
            EXPECT_EQ(r->width, c.we);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

TEST(CompositeEdit, BothPathsWriteTheFileAndAnswer) {
    TempDir dir;
    const auto photo = write_scene_jpeg(dir, "photo.jpg", 320, 240);
    // Half the photo's size at the same 4:3 ratio, so the result's width tells the paths apart:
    // 320 when blended, 160 when direct.
    const auto edit_bytes = jpeg_of(testing::make_scene(160, 120, 2));

    // Base64 wins over a path that does not exist.
    auto p = params(photo);
    p.edit_jpeg_base64 = base64_encode(edit_bytes);
    p.edit_jpeg_path = dir.file("never-read.jpg");
    p.action = "sky";
    const auto blended = composite_edit(p).value();
    EXPECT_EQ(blended.width, 320u);
    EXPECT_EQ(blended.height, 240u);
    // The doubled braces come out of fmt as single ones, leaving {18}: the name must end in a
    // 19-digit number that does not start with zero. The folder's path enters the pattern
    // unescaped, so it must hold no characters that change its meaning.
    const std::regex name(fmt::format("{}/\\.velmorant/edit-photo-sky-[1-9][0-9]{{18}}\\.jpg",
                                      dir.path().string()));
    EXPECT_TRUE(std::regex_match(blended.cache_path, name)) << blended.cache_path;
    EXPECT_EQ(decode(blended.cache_path).width, 320u);

    testing::write_bytes(dir.file("edit.jpg"), edit_bytes);
    p = params(photo);
    p.edit_jpeg_path = dir.file("edit.jpg");
    p.direct = true;
    p.output_path = dir.file("given.jpg");
    testing::write_text(*p.output_path, "an older file, replaced");
    const auto direct = composite_edit(p).value();
    EXPECT_EQ(direct.cache_path, *p.output_path);
    EXPECT_EQ(direct.width, 160u);
    EXPECT_EQ(direct.mask_frac, 0.0);
    EXPECT_EQ(decode(direct.cache_path).width, 160u);

    // Repeated edits accumulate under new names.
    p = params(photo);
    p.edit_jpeg_base64 = base64_encode(edit_bytes);
    p.direct = true;
    const auto again = composite_edit(p).value();
    EXPECT_NE(again.cache_path, blended.cache_path);
    // Two files are the first blended result and this one. The direct result in between went to
    // its given path outside the folder, and no temporary file may remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / ".velmorant"),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(CompositeEdit, MetadataComesFromTheSource) {
    TempDir dir;
    const auto photo = write_scene_jpeg(dir, "photo.jpg", 320, 240);
    // Without -overwrite_original exiftool would leave a backup copy of the photo beside it.
    ASSERT_EQ(testing::run("exiftool -q -overwrite_original -Make=Velmotest -Model='Unit 7' -Artist='A. Tester' " +
                           testing::shell_quote(photo))
                  .status,
              0);
    // This edit is encoded from bare pixels and carries no camera tags, so any found in the result
    // must have come from the photo.
    const auto edit_b64 = base64_encode(jpeg_of(testing::make_scene(160, 120, 2)));
    const json::Ordered jpeg_args = {
        {"params", {{"original_path", photo}, {"edit_jpeg_base64", edit_b64}, {"direct", true}}}};
    const auto r = invoke(dir, jpeg_args);
    ASSERT_EQ(r.status, 0) << r.answer;
    const auto answer = json::Value::parse(r.answer)["value"];
    EXPECT_EQ(exif_tags(answer["cache_path"].get<std::string>()), "Velmotest\nUnit 7\nA. Tester\n");
    EXPECT_EQ(r.err, "");

    // A PNG has no JPEG metadata to carry: a plain file and no warning.
    const auto png = dir.file("plain.png");
    testing::write_bytes(png, codec::encode_png(testing::make_scene(320, 240)).value());
    const json::Ordered png_args = {
        {"params", {{"original_path", png}, {"edit_jpeg_base64", edit_b64}, {"direct", true}}}};
    const auto q = invoke(dir, png_args);
    ASSERT_EQ(q.status, 0) << q.answer;
    EXPECT_EQ(exif_tags(json::Value::parse(q.answer)["value"]["cache_path"].get<std::string>()), "");
    EXPECT_EQ(q.err, "");
}

TEST(CompositeEdit, DngOriginalUsesTheCachedJpeg) {
    TempDir dir;
    // The external converter fails: the conversion falls back to LibRaw.
    testing::ScopedEnv env("VELMORANT_RAWCONV", testing::write_script(dir, "fail.sh", "exit 1"));
    const auto dng = dir.file("shot.DNG");
    testing::write_bytes(dng, testing::make_dng({}));
    auto p = params(dng);
    // At 96 × 64 the edit has a ratio of 1.5, which must stay within 2% of the generated DNG's for
    // the call to get past the ratio check.
    p.edit_jpeg_base64 = base64_encode(jpeg_of(testing::make_scene(96, 64)));
    p.direct = true;
    ::testing::internal::CaptureStderr();
    // Whatever the call prints to standard error is captured and dropped. The capture has to end
    // before the assertion below, which returns from the test on failure.
    const auto r = composite_edit(p);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r) << r.error();
    // Name and folder come from the DNG's path, metadata from its cached JPEG.
    EXPECT_TRUE(r->cache_path.starts_with((dir.path() / ".velmorant/edit-shot-edit-").string())) << r->cache_path;
    EXPECT_EQ(r->width, 96u);
    EXPECT_EQ(testing::run("exiftool -s -s -s -Make -Model " + testing::shell_quote(r->cache_path)).out,
              "Velmotest\nBayer One\n");
}

// The acceptance case: a 4000 × 3000 photo and an edit made from it by a
// known small similarity transform with ImageMagick.
class CompositeEditPhoto : public ::testing::Test {
protected:
    // Runs once before the first test of the class, so the tests share one folder and must leave
    // the photo and the edit as they are.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        photo_ = write_scene_jpeg(*dir_, "photo.jpg", 4000, 3000, 11);
        ASSERT_EQ(testing::run("exiftool -q -overwrite_original -Make=Velmotest -Model='Unit 7' " +
                               testing::shell_quote(photo_))
                      .status,
                  0);
        edit_ = dir_->file("edit.jpg");
        // The arguments are the origin 0,0, a scale of 1.002, a turn of 0.1 degrees and a move by
        // 8,-6. The function expected_shift repeats these numbers and has to be changed with them.
        // The form -distort, unlike +distort, keeps the 4000 × 3000 canvas.
        ASSERT_EQ(testing::run("/usr/bin/convert " + testing::shell_quote(photo_) +
                               " -distort SRT '0,0 1.002 0.1 8,-6' -quality 95 " + testing::shell_quote(edit_))
                      .status,
                  0);
    }
    static void TearDownTestSuite() { delete dir_; }

    static TempDir* dir_;
    static std::string photo_, edit_;
};
TempDir* CompositeEditPhoto::dir_ = nullptr;
std::string CompositeEditPhoto::photo_, CompositeEditPhoto::edit_;

// The largest corner shift at the analysis size (1536 × 1152) of the
// transform the edit was made with: ImageMagick maps pixel-edge coordinates
// P to M·P + t, which at analysis scale k is u ↦ M·(u + ½) + k·t − ½.
float expected_shift() {
    const double k = 1536.0 / 4000.0, s = 1.002, th = 0.1 * std::numbers::pi / 180;
    // Scale and rotation are the same at any picture size, so only the move is multiplied by k =
    // 0.384, giving 3.072 and -2.304 pixels.
    const double m00 = s * std::cos(th), m01 = -s * std::sin(th), m10 = s * std::sin(th), m11 = s * std::cos(th);
    double worst = 0;
    // The corner at the top right moves farthest, by about 6.14 pixels across and 0.38 down, so
    // the result is near 6.15.
    for (double x : {0.0, 1536.0})
        for (double y : {0.0, 1152.0}) {
            const double dx = m00 * (x + 0.5) + m01 * (y + 0.5) + k * 8 - 0.5 - x;
            const double dy = m10 * (x + 0.5) + m11 * (y + 0.5) + k * -6 - 0.5 - y;
            worst = std::max(worst, std::hypot(dx, dy));
        }
    return float(worst);
}

TEST_F(CompositeEditPhoto, AlignsTheDirectPathAndKeepsTheExif) {
    const json::Ordered args = {
        {"params", {{"original_path", photo_}, {"edit_jpeg_path", edit_}, {"action", "retouch"}, {"direct", true}}}};
    const auto r = invoke(*dir_, args);
    ASSERT_EQ(r.status, 0) << r.answer << r.err;

    // Keys in order; the shift in the shortest form of a 32-bit float.
    const std::regex form(
        R"re(\{"ok":true,"value":\{"width":4000,"height":3000,"mask_frac":0\.0,"align_shift_px":([0-9.e-]+),"cache_path":"(.*)"\}\})re");
    // The match refers into the answer's text rather than copying it, so the answer must outlive
    // it.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.answer, m, form)) << r.answer;
    const float shift = std::stof(m[1].str());
    // Formatting the parsed value again must give the same text, so extra digits such as a
    // trailing zero would fail here.
    EXPECT_EQ(m[1].str(), format_shortest(shift));
    const float want = expected_shift();
    // Half a pixel at the analysis size is about 1.3 pixels in the full photo.
    EXPECT_NEAR(shift, want, 0.5f) << "expected " << want;
    const std::string out = m[2].str();
    EXPECT_TRUE(out.starts_with((dir_->path() / ".velmorant/edit-photo-retouch-").string())) << out;

    // Closer to the photo than the unaligned edit.
    const auto original = decode(photo_);
    const double aligned = testing::psnr(original, decode(out));
    const double unaligned = testing::psnr(original, decode(edit_));
    // Three decibels more means that the mean squared error is about halved.
    EXPECT_GT(aligned, unaligned + 3) << aligned << " dB aligned vs " << unaligned << " dB unaligned";
    std::fprintf(stderr, "[figures] shift %s px (transform: %.3f px); PSNR %.2f dB aligned, %.2f dB unaligned\n",
                 m[1].str().c_str(), double(want), aligned, unaligned);

    EXPECT_EQ(exif_tags(out), "Velmotest\nUnit 7\n");
}

TEST_F(CompositeEditPhoto, UnchangedPhotoGivesTheIdentity) {
    auto p = params(photo_);
    // The edit is the photo's own file, byte for byte, so both decode to equal pixels and the
    // shift must be exactly zero, not merely small.
    p.edit_jpeg_base64 = base64_encode(testing::read_bytes(photo_));
    p.direct = true;
    p.output_path = dir_->file("same.jpg");
    const auto r = composite_edit(p).value();
    EXPECT_EQ(r.align_shift_px, 0.0f);
    EXPECT_EQ(r.width, 4000u);
}

}  // namespace
}  // namespace vel::imaging
