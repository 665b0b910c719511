/*
 * Checks the warp of a photo onto a canvas through a 3x3 homography, and the command built on it.
 * Synthetic photos go straight to warp_to_canvas for exact pixel results, and as PNG files through
 * build_pseudo_ortho for the valid fraction, the JPEG answer and the error texts. The last test
 * drives the same work through the velmorant-invoke program, which adds parameter parsing and the
 * exit status. The expected counts follow from one rule: a canvas pixel is valid when its photo
 * point has a right and a lower neighbour.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codec/decode.h"
#include "codec/encode.h"
#include "common/base64.h"
#include "imaging/pseudo_ortho.h"
#include "support.h"

namespace vel::imaging {
namespace {

using testing::TempDir;

// Neighbouring pixels and channels get different values, so a swapped axis or channel shows up.
// Pixel (2, 1) holds 2*5 + 1*3 + 40 = 53 in channel 1; sums above 255 wrap.
codec::Image pattern(std::uint32_t w, std::uint32_t h) {
    codec::Image img{w, h, 3, std::vector<std::uint8_t>(std::size_t(w) * h * 3)};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) img.row(y)[x * 3 + c] = std::uint8_t((x * 5 + y * 3 + c * 40) % 256);
    return img;
}

std::string write_png(const TempDir& dir, const codec::Image& img) {
    const auto p = dir.file("photo.png");
    testing::write_bytes(p, codec::encode_png(img).value());
    return p;
}

constexpr std::array<double, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(PseudoOrtho, IdentityCopiesAllButTheLastColumnAndRow) {
    const auto photo = pattern(64, 48);
    const auto w = warp_to_canvas(photo, kIdentity, 64, 48);
    // Bilinear sampling also reads the pixel to the right and the row below, so column 63 and row
    // 47 lack a full neighbourhood and stay black.
    EXPECT_EQ(w.valid, 63u * 47u);
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c) {
                const int want = (x < 63 && y < 47) ? photo.row(y)[x * 3 + c] : 0;
                ASSERT_EQ(w.canvas.row(y)[x * 3 + c], want) << x << "," << y;
            }

    TempDir dir;
    PseudoOrthoParams p{write_png(dir, photo), kIdentity, 64, 48, 64.0, 48.0};
    auto r = build_pseudo_ortho(p);
    ASSERT_TRUE(r) << r.error();
    // 2961 valid pixels of 3072 is 987/1024, which a double holds exactly, so plain equality works
    // here.
    EXPECT_EQ(r->valid_fraction, 0.9638671875);
    const auto jpeg = base64_decode_strict(r->jpeg_base64).value();
    const auto decoded = codec::decode_memory(jpeg, codec::ImageFormat::Jpeg).value();
    EXPECT_EQ(decoded.width, 64u);
    EXPECT_EQ(decoded.height, 48u);
    // These 16 characters pin jpeg_base64 as the first key of the JSON object.
    EXPECT_EQ(json::dump(r->to_json()).substr(0, 16), "{\"jpeg_base64\":\"");
}

TEST(PseudoOrtho, BilinearSampleRoundsHalfAwayFromZero) {
    // Two pixels 0 and 1 per channel; halfway between them gives 0.5 → 1.
    codec::Image photo{3, 2, 3, {0, 0, 0, 1, 1, 1, 9, 9, 9, 0, 0, 0, 1, 1, 1, 9, 9, 9}};
    // Canvas pixel (0, 0) maps to photo point (0.5, 0). The second photo row has zero weight here
    // but must exist for the point to be valid. Rounding half to even would give 0 instead of 1.
    const std::array<double, 9> shift = {1, 0, 0.5, 0, 1, 0, 0, 0, 1};
    const auto w = warp_to_canvas(photo, shift, 1, 1);
    EXPECT_EQ(w.valid, 1u);
    EXPECT_EQ(w.canvas.pixels, (std::vector<std::uint8_t>{1, 1, 1}));
    // Scaled w: the same point through a homography with h8 = 2.
    const std::array<double, 9> scaled = {2, 0, 1, 0, 2, 0, 0, 0, 2};
    // (2*0 + 1) / 2 is 0.5 again, so the result holds only if the mapped point is divided by w.
    EXPECT_EQ(warp_to_canvas(photo, scaled, 1, 1).canvas.pixels, (std::vector<std::uint8_t>{1, 1, 1}));
}

TEST(PseudoOrtho, DegenerateHomographiesGiveABlackCanvas) {
    const auto photo = pattern(16, 12);
    // With w = -1, canvas pixel (0, 0) would still divide to photo point (0, 0). No valid pixel
    // there means that w itself is tested, not just the bounds of the photo.
    const std::array<std::array<double, 9>, 3> cases = {{
        {1, 0, 0, 0, 1, 0, 0, 0, -1},     // w negative everywhere
        {1, 0, 0, 0, 1, 0, 0, 0, 0},      // w zero
        {1, 0, 1000, 0, 1, 0, 0, 0, 1},   // everything right of the photo
    }};
    for (const auto& h : cases) {
        const auto w = warp_to_canvas(photo, h, 16, 12);
        EXPECT_EQ(w.valid, 0u);
        EXPECT_EQ(std::count(w.canvas.pixels.begin(), w.canvas.pixels.end(), 0), 16 * 12 * 3);
    }
}

TEST(PseudoOrtho, ChecksInOrder) {
    TempDir dir;
    const auto png = write_png(dir, pattern(40, 30));
    const auto missing = dir.file("missing.png");
    // A missing file with a bad canvas size reports the size, so the size comes first. notes.txt
    // is not created either, so its extension is judged before it is opened. The expected sides
    // come last: 42.0 against 40 still passes, 42.5 does not.
    const struct {
        PseudoOrthoParams p;
        std::string error;  // empty: succeeds
    } cases[] = {
        {{missing, kIdentity, 4097, 10, {}, {}}, "bad canvas size 4097x10"},
        {{missing, kIdentity, 0, 10, {}, {}}, "bad canvas size 0x10"},
        {{missing, kIdentity, 10, 0, {}, {}}, "bad canvas size 10x0"},
        {{missing, kIdentity, 10, 10, {}, {}}, "open failed: No such file or directory (os error 2)"},
        {{dir.file("notes.txt"), kIdentity, 10, 10, {}, {}},
         "open failed: The file extension `.txt` was not recognized as an image format"},
        {{png, kIdentity, 10, 10, 42.0, 30.0}, ""},
        {{png, kIdentity, 10, 10, 42.5, 30.0}, "dims mismatch: file 40x30 vs camera 42.5x30"},
        {{png, kIdentity, 10, 10, 4000.0, 3000.0}, "dims mismatch: file 40x30 vs camera 4000x3000"},
        {{png, kIdentity, 10, 10, 4000.0, {}}, ""},  // only one expected side: no check
        {{png, kIdentity, 4096, 1, {}, {}}, ""},
    };
    for (const auto& c : cases) {
        auto r = build_pseudo_ortho(c.p);
        if (c.error.empty()) EXPECT_TRUE(r) << (r ? "" : r.error());
        else EXPECT_EQ(r ? "(ok)" : r.error(), c.error);
    }
}

TEST(PseudoOrtho, CommandReadsObjectAndArrayForms) {
    TempDir dir;
    const auto png = write_png(dir, pattern(8, 6));
    const auto invoke = [&](const std::string& params) {
        return testing::run(fmt::format("{} build_pseudo_ortho {}", testing::bin("velmorant-invoke"),
                                        testing::shell_quote("{\"params\":" + params + "}")));
    };
    // A null expected_width, an absent expected_height and an unknown key must all be accepted.
    auto obj = invoke(fmt::format(R"({{"image_path":"{}","h_canvas_to_image":[1,0,0,0,1,0,0,0,1],)"
                                  R"("canvas_width":8,"canvas_height":6,"expected_width":null,"other":1}})",
                                  png));
    EXPECT_EQ(obj.status, 0) << obj.out;
    // 7 * 5 = 35 valid pixels of 48.
    EXPECT_NE(obj.out.find(R"("width":8,"height":6,"valid_fraction":0.7291666666666666})"), std::string::npos)
        << obj.out;
    auto arr = invoke(fmt::format(R"(["{}",[1,0,0,0,1,0,0,0,1],8,6,null,null])", png));
    EXPECT_EQ(arr.out, obj.out);
    auto short_h = invoke(fmt::format(R"({{"image_path":"{}","h_canvas_to_image":[1,0,0],)"
                                      R"("canvas_width":8,"canvas_height":6}})",
                                      png));
    // Three numbers instead of nine must fail the command, not be padded.
    EXPECT_EQ(short_h.status, 1);
}

}  // namespace
}  // namespace vel::imaging
