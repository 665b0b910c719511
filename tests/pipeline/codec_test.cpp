// Decoding by extension, the memory limit, malformed inputs, and the JPEG and
// PNG encoders.
#include <cstdlib>

#include <gtest/gtest.h>

#include "codec/decode.h"
#include "codec/encode.h"
#include "codec/format.h"
#include "fixtures.h"

namespace {

using namespace vel;
using namespace vel::codec;
using pipeline_test::fixture;
using pipeline_test::load_rgb;
using pipeline_test::read_bytes;

// Largest difference between two samples at the same place. Images of different size give 9999,
// which is above any possible difference of 255 and so fails every tolerance used here.
int max_diff(const Image& a, const Image& b) {
    if (a.pixels.size() != b.pixels.size()) return 9999;
    int m = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) m = std::max(m, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return m;
}

TEST(FormatByName, ExtensionTable) {
    struct Case {
        const char* path;
        const char* want;  // format name or error text
    };
    // Only what follows the last dot of the file name counts, in any letter case. A dot in a
    // directory name, a trailing dot and a leading dot as in .jpg give no extension. An unknown
    // extension is quoted in the error with its case kept.
    const Case cases[] = {
        {"/p/DJI_0001.JPG", "Jpeg"},
        {"a.jfif", "Jpeg"},
        {"scan.TIFF", "Tiff"},
        {"x.apng", "Png"},
        {"x.ff", "Farbfeld"},
        {"x.pgm", "Pnm"},
        {"dir.v2/photo", "The image format could not be determined"},
        {"photo.", "The image format could not be determined"},
        {"/p/.jpg", "The image format could not be determined"},
        {"raw.DNG", "The file extension `.DNG` was not recognized as an image format"},
        {"raw.dng", "The file extension `.dng` was not recognized as an image format"},
    };
    for (const auto& c : cases) {
        auto f = format_by_name(c.path);
        EXPECT_EQ(f.ok() ? std::string(format_name(*f)) : f.error(), c.want) << c.path;
    }
}

TEST(DecodeSource, EveryDecoderGivesThePicture) {
    // The lossless picture that the other files are measured against, 64 by 48 pixels.
    const Image ref = load_rgb("photo.png");
    ASSERT_EQ(ref.width, 64u);
    struct Case {
        const char* name;
        ColorType color;
        int tolerance;  // against the lossless original
    };
    // Lossless files must match exactly. JPEG loses detail, CMYK adds a colour conversion and GIF
    // has a limited palette, so these get 40 to 48 steps per sample.
    const Case cases[] = {
        {"photo.png", ColorType::Rgb8, 0},      {"interlaced.png", ColorType::Rgb8, 0},
        {"photo.tiff", ColorType::Rgb8, 0},     {"lzw.tif", ColorType::Rgb8, 0},
        {"photo.webp", ColorType::Rgb8, 0},     {"photo.jpg", ColorType::Rgb8, 40},
        {"progressive.jpg", ColorType::Rgb8, 40}, {"cmyk.jpg", ColorType::Rgb8, 48},
        {"photo.gif", ColorType::Rgba8, 48},    {"alpha.png", ColorType::Rgba8, 0},
    };
    for (const auto& c : cases) {
        auto d = decode_file(fixture(c.name));
        ASSERT_TRUE(d.ok()) << c.name << ": " << d.error();
        EXPECT_EQ(d->color, c.color) << c.name;
        EXPECT_EQ(d->width, 64u) << c.name;
        EXPECT_EQ(d->height, 48u) << c.name;
        // Dropping alpha must leave the colour as it was: alpha.png has tolerance 0, so its
        // transparent pixels keep their colour too.
        auto rgb = to_rgb8(*d);
        ASSERT_TRUE(rgb.ok());
        EXPECT_LE(max_diff(*rgb, ref), c.tolerance) << c.name;
    }
    // Alpha ramps from 0 at the left edge to 255 at the right. libtiff hands
    // premultiplied colour, which is turned back into straight alpha.
    for (const char* name : {"alpha.tiff", "alpha.webp"}) {
        auto a = decode_file(fixture(name));
        ASSERT_TRUE(a.ok()) << name;
        ASSERT_EQ(a->color, ColorType::Rgba8) << name;
        auto rgba = to_rgba8(*a);
        const uint8_t* row = rgba->row(20);
        EXPECT_EQ(row[3], 0) << name;
        EXPECT_EQ(row[63 * 4 + 3], 255) << name;
        // Column 40 of 0 to 63 gives 40 * 255 / 63 = 161 in integer arithmetic, with 2 steps
        // allowed for rounding.
        EXPECT_NEAR(row[40 * 4 + 3], 40 * 255 / 63, 2) << name;
        // Colour is compared in the opaque last column, because colour that was multiplied by a
        // small alpha cannot be recovered closely.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(row[63 * 4 + c], ref.row(20)[63 * 3 + c], 8) << name;
    }
}

TEST(DecodeSource, OtherLayouts) {
    auto grey16 = decode_file(fixture("grey16.png"));
    ASSERT_TRUE(grey16.ok()) << grey16.error();
    // The decoder keeps all 16 bits; the reduction to 8 happens in to_rgb8.
    EXPECT_EQ(grey16->color, ColorType::L16);
    auto rgb = to_rgb8(*grey16);
    // Sample (3, 0) is 3000 → round(3000 × 255 / 65535) = 12, replicated to three channels.
    EXPECT_EQ(rgb->pixels[9], 12);
    EXPECT_EQ(rgb->pixels[10], 12);

    auto grey = decode_file(fixture("grey.jpg"));
    ASSERT_TRUE(grey.ok());
    EXPECT_EQ(grey->color, ColorType::L8);

    auto pal = decode_file(fixture("palette.png"));
    ASSERT_TRUE(pal.ok());
    ASSERT_EQ(pal->color, ColorType::Rgba8);
    // Palette entries come out as RGBA with their own alpha: opaque red, fully transparent green
    // that keeps its colour, opaque blue, and a dark grey at alpha 128.
    const uint8_t want[] = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 9, 9, 9, 128};
    EXPECT_TRUE(std::equal(want, want + 16, pal->data.begin()));
}

TEST(DecodeSource, BadInputsEndInOneError) {
    struct Case {
        const char* name;
        const char* prefix;  // start of the error text
    };
    // The name decides which decoder runs, so not-a-png.png fails as a PNG although it holds a
    // JPEG. The huge and wide-header files must hit the memory limit, whereas an oversized text
    // chunk is reported as a format error.
    const Case cases[] = {
        {"truncated-photo.jpg", "Format error decoding Jpeg: "},
        {"truncated-progressive.jpg", "Format error decoding Jpeg: "},
        {"header-only-photo.jpg", "Format error decoding Jpeg: "},
        {"empty.jpg", "Format error decoding Jpeg: "},
        {"not-a-png.png", "Format error decoding Png: "},
        {"truncated-photo.png", "Format error decoding Png: "},
        {"truncated-interlaced.png", "Format error decoding Png: "},
        {"header-only-photo.png", "Format error decoding Png: "},
        {"bad-crc.png", "Format error decoding Png: "},
        {"empty.png", "Format error decoding Png: "},
        {"truncated-photo.tiff", "Format error decoding Tiff: "},
        {"truncated-lzw.tif", "Format error decoding Tiff: "},
        {"header-only-photo.tiff", "Format error decoding Tiff: "},
        {"garbage.tif", "Format error decoding Tiff: "},
        {"truncated-photo.webp", "Format error decoding WebP: "},
        {"header-only-photo.webp", "Format error decoding WebP: "},
        {"garbage.webp", "Format error decoding WebP: "},
        {"truncated-photo.gif", "Format error decoding Gif: "},
        {"header-only-photo.gif", "Format error decoding Gif: "},
        {"garbage.gif", "Format error decoding Gif: "},
        {"huge.jpg", "Memory limit exceeded"},
        {"huge.png", "Memory limit exceeded"},
        {"wide-header.png", "Memory limit exceeded"},
        {"text-claims-2gib.png", "Format error decoding Png: "},
        {"missing.jpg", "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        auto d = decode_file(fixture(c.name));
        ASSERT_FALSE(d.ok()) << c.name;
        // rfind with position 0 looks only at the start, so this is a prefix test. The rest of the
        // text comes from the decoder and is left open.
        EXPECT_EQ(d.error().rfind(c.prefix, 0), 0u) << c.name << ": " << d.error();
        // Library messages must be reduced to a single line.
        EXPECT_EQ(d.error().find('\n'), std::string::npos) << c.name;
    }
    // A small limit applies to the file bytes and to the pixels alike.
    auto limited = decode_file(fixture("photo.png"), DecodeLimits{.max_alloc = 4096});
    // 64 * 48 * 3 is 9216 bytes of pixels, more than the 4096 allowed.
    ASSERT_FALSE(limited.ok());
    EXPECT_EQ(limited.error(), "Memory limit exceeded");
    // A .bmp name is recognised as a format, but no decoder handles it, so the message differs
    // from the one for an unknown extension.
    auto unsupported = decode_file(fixture("photo.bmp"));
    EXPECT_EQ(unsupported.error(), "The image format Bmp is not supported");

    // Content-recognised decoding finds the JPEG behind the .png name.
    auto sniffed = decode_bytes(read_bytes(fixture("not-a-png.png")));
    ASSERT_TRUE(sniffed.ok()) << sniffed.error();
    // Recognition by content does not know the BM signature, so the same format is undetermined
    // here instead of unsupported.
    EXPECT_EQ(decode_bytes(std::vector<uint8_t>{'B', 'M', 0, 0}).error(), "The image format could not be determined");
}

// Pixels that are missing or damaged fail the decode, where libjpeg would
// paint them grey and only warn; warnings that lose nothing do not.
TEST(DecodeSource, DamagedScansFailAndHarmlessWarningsDoNot) {
    const struct {
        const char* name;
        const char* error;  // "" when it decodes
    } cases[] = {
        {"odd-420-cut-eoi.jpg", "Format error decoding Jpeg: Corrupt JPEG data: premature end of data segment"},
        {"odd-420-marker.jpg", "Format error decoding Jpeg: Corrupt JPEG data: premature end of data segment"},
        {"odd-420-tall.jpg", "Format error decoding Jpeg: Corrupt JPEG data: premature end of data segment"},
        {"odd-420-stray-bytes.jpg", ""},
    };
    // The undamaged picture; a file with harmless stray bytes must decode to exactly these
    // samples.
    const auto intact = decode_file(fixture("odd-420.jpg")).value();
    for (const auto& c : cases) {
        auto d = decode_file(fixture(c.name));
        if (*c.error) {
            // The word "decoded" stands for an unexpected success, so the failure message shows
            // which way it went wrong.
            EXPECT_EQ(d ? "decoded" : d.error(), c.error) << c.name;
        } else {
            ASSERT_TRUE(d) << c.name << ": " << d.error();
            EXPECT_TRUE(d->data == intact.data) << c.name;
        }
    }
}

// Chunks the pixels do not need are skipped, however large: neither stored
// nor refused.
TEST(DecodeSource, LargeTextChunksAreSkipped) {
    auto d = decode_file(fixture("big-text.png"));
    ASSERT_TRUE(d) << d.error();
    // The skipped text must not change the picture: the samples equal those of the plain photo.
    EXPECT_TRUE(d->data == decode_file(fixture("photo.png")).value().data);
}

// Segment markers in file order up to the scan.
std::vector<int> markers(const std::vector<uint8_t>& j) {
    std::vector<int> m;
    // Skips the two bytes of the start-of-image marker, which has no length field.
    size_t p = 2;
    // The bound covers the marker and its two length bytes, so the reads below stay inside the
    // data.
    while (p + 4 <= j.size() && j[p] == 0xFF) {
        m.push_back(j[p + 1]);
        // The start-of-scan header is followed by entropy-coded data without a length, so stepping
        // from segment to segment ends here.
        if (j[p + 1] == 0xDA) break;
        // The big-endian length counts its own two bytes but not the marker. A segment at 2 with
        // length 16 puts the next marker at 2 + 2 + 16 = 20.
        p += 2 + ((size_t(j[p + 2]) << 8) | j[p + 3]);
    }
    return m;
}

TEST(EncodeJpeg, LayoutQualityAndLimits) {
    const Image img = load_rgb("photo.png");
    auto q90 = encode_jpeg(img.pixels, img.width, img.height, 90);
    ASSERT_TRUE(q90.ok()) << q90.error();
    // APP0, the frame header, two quantisation tables, four Huffman tables, then the scan. The
    // offsets computed below depend on this order.
    EXPECT_EQ(markers(*q90), (std::vector<int>{0xE0, 0xC0, 0xDB, 0xDB, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
    // SOF0: three components, each sampled 1 × 1.
    const auto& j = *q90;
    // The APP0 marker is at 2 and its length at 4, so the frame header starts at 4 plus that
    // length.
    size_t sof = 2 + 2 + ((size_t(j[4]) << 8) | j[5]);
    ASSERT_EQ(j[sof + 1], 0xC0);
    EXPECT_EQ(j[sof + 9], 3);
    // Each component takes three bytes: id, sampling, table number. The first sampling byte is at
    // offset 11, and 0x11 means one by one, so chroma keeps full resolution.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(j[sof + 11 + 3 * c], 0x11);
    // Quality 90 scales the luminance DC entry 16 by 20 % → 3.
    size_t dqt = sof + 2 + ((size_t(j[sof + 2]) << 8) | j[sof + 3]);
    ASSERT_EQ(j[dqt + 1], 0xDB);
    // Offset 4 holds the table's precision and number, so its first entry is at 5. (16 * 20 + 50)
    // / 100 is 3 in integer arithmetic.
    EXPECT_EQ(j[dqt + 5], 3);

    auto decoded = decode_memory(*q90, ImageFormat::Jpeg);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->width, img.width);

    // Quality is limited to 1 to 100: 0 encodes the same bytes as 1, and 255 the same as 100.
    EXPECT_EQ(*encode_jpeg(img.pixels, img.width, img.height, 0), *encode_jpeg(img.pixels, img.width, img.height, 1));
    EXPECT_EQ(*encode_jpeg(img.pixels, img.width, img.height, 255),
              *encode_jpeg(img.pixels, img.width, img.height, 100));

    // One row of black pixels serves the width checks below; the narrower ones take a prefix of
    // it.
    const std::vector<uint8_t> row(size_t(65536) * 3, 0);
    // JPEG stores dimensions in 16 bits, so 65536 cannot be written at all.
    EXPECT_FALSE(encode_jpeg(row, 65536, 1, 90).ok());
    // libjpeg-turbo stops at 65500, a little short of the format's limit.
    EXPECT_TRUE(encode_jpeg(std::span(row).first(size_t(65500) * 3), 65500, 1, 90).ok());
    auto wide = encode_jpeg(std::span(row).first(size_t(65501) * 3), 65501, 1, 90);
    EXPECT_EQ(wide.error(), "Encoding error: Maximum supported image dimension is 65500 pixels");
    // An image without pixels is refused with an error instead of giving an empty file.
    EXPECT_FALSE(encode_jpeg({}, 0, 0, 90).ok());
}

TEST(EncodePng, RoundTripsAlphaAndRefusesOtherFormats) {
    auto d = decode_file(fixture("alpha.png"));
    ASSERT_TRUE(d.ok());
    auto rgba = to_rgba8(*d);
    auto png = encode_rgba(*rgba, ImageFormat::Png);
    ASSERT_TRUE(png.ok()) << png.error();
    auto back = decode_memory(*png, ImageFormat::Png);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->color, ColorType::Rgba8);
    // PNG is lossless, so encoding and decoding must return the same bytes, including colour under
    // transparent pixels.
    EXPECT_EQ(back->data, rgba->pixels);

    // JPEG has no alpha channel. The encoder refuses RGBA input instead of silently dropping the
    // alpha, so a caller has to convert to RGB first.
    auto jpeg = encode_rgba(*rgba, ImageFormat::Jpeg);
    ASSERT_FALSE(jpeg.ok());
    EXPECT_EQ(jpeg.error(), "The encoder or decoder for Jpeg does not support the color type `Rgba8`");
}

}  // namespace
