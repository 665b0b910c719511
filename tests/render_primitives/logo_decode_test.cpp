// Logo decoding against ImageMagick (and ExifTool for orientation tags) as the
// independent reference: fixtures are made in a temporary folder from a
// pattern written here, converted by ImageMagick, and read back by both sides.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logos/decode_logo.h"
#include "logos/image_format.h"
#include "logos/orientation.h"

#include <random>

namespace {

namespace fs = std::filesystem;
using vel::codec::Image;
using vel::logos::decode_logo_bytes;

// A file that cannot be opened gives an empty vector, not an error, so callers check the contents
// or the decode result.
std::vector<std::uint8_t> slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void spit(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A pattern with gradients, hard edges and (optionally) partial alpha, so that
// every rotation, flip and channel mix-up shows.
Image pattern(std::uint32_t w, std::uint32_t h, bool with_alpha) {
    Image img = Image::blank(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            // The divisor is at least 1, so an image one pixel wide or high does not divide by
            // zero; otherwise the ramp runs from exactly 0 to exactly 255.
            p[0] = std::uint8_t(x * 255 / std::max(1u, w - 1));
            p[1] = std::uint8_t(y * 255 / std::max(1u, h - 1));
            p[2] = (x < w / 3 && y < h / 4) ? 255 : 40;
            // The left half's alpha grows downwards from 60; at height 23 the last row has 60 + 22
            // * 150 / 23 = 203. It stays above 0, so the source has no fully transparent pixel
            // whose colour could be lost.
            p[3] = with_alpha ? std::uint8_t(x >= w / 2 ? 255 : 60 + (y * 150) / h) : 255;
        }
    return img;
}

// Writes a text header and then the pixels unchanged, which works because both sides hold 8-bit
// RGBA rows from the top with no padding.
std::vector<std::uint8_t> to_pam(const Image& img) {
    std::ostringstream head;
    head << "P7\nWIDTH " << img.width << "\nHEIGHT " << img.height << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::string s = head.str();
    std::vector<std::uint8_t> out(s.begin(), s.end());
    out.insert(out.end(), img.pixels.begin(), img.pixels.end());
    return out;
}

// The reverse of to_pam, for files ImageMagick wrote. Anything unexpected gives an empty image,
// which the callers' checks then report as a failure.
Image from_pam(const std::vector<std::uint8_t>& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    const auto end = text.find("ENDHDR\n");
    Image img;
    if (end == std::string::npos) return img;
    std::istringstream head(text.substr(0, end));
    std::string key;
    std::uint32_t depth = 0;
    while (head >> key) {
        if (key == "WIDTH") head >> img.width;
        else if (key == "HEIGHT") head >> img.height;
        else if (key == "DEPTH") head >> depth;
    }
    if (depth != 4) return Image{};
    img.pixels.assign(bytes.begin() + std::ptrdiff_t(end + 7), bytes.end());
    // Also refuses samples of more than one byte, which would give twice the expected size.
    if (img.pixels.size() != std::size_t(img.width) * img.height * 4) return Image{};
    return img;
}

class LogoDecode : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velmorant-logo-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path path(const std::string& name) const { return dir_ / name; }

    // Runs a shell command inside the test's folder, so commands can use bare file names. A failed
    // ASSERT leaves just this method, not the test that called it, so the calling test runs on to
    // its own checks.
    void run(const std::string& cmd) const {
        ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && MAGICK_THREAD_LIMIT=1 " + cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
    }

    // ImageMagick's reading of a file, as 8-bit RGBA.
    Image reference(const std::string& file, const std::string& ops = "") const {
        // The extra suffix keeps the reference apart from the input, e.g. q95.jpg.ref.pam, and its
        // ending makes ImageMagick write PAM. Forcing alpha on gives the four channels from_pam
        // demands.
        const fs::path out = path(file + ".ref.pam");
        const std::string cmd = "cd '" + dir_.string() + "' && MAGICK_THREAD_LIMIT=1 convert '" + file + "' " + ops +
                                " -alpha on -depth 8 '" + out.string() + "' 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) return Image{};
        return from_pam(slurp(out));
    }

    void write_source(const std::string& name, const Image& img) const { spit(path(name), to_pam(img)); }

    fs::path dir_;
};

// Largest channel difference; colours of fully transparent pixels do not count.
int max_difference(const Image& a, const Image& b) {
    // 1000 is more than any byte difference can be, so a size mismatch fails at every tolerance
    // used here, as does an empty reference.
    if (a.width != b.width || a.height != b.height) return 1000;
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
        const bool clear = a.pixels[i + 3] == 0 && b.pixels[i + 3] == 0;
        for (int c = clear ? 3 : 0; c < 4; ++c)
            worst = std::max(worst, std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])));
    }
    return worst;
}

TEST_F(LogoDecode, EveryAcceptedFormatMatchesImageMagick) {
    write_source("alpha.pam", pattern(37, 23, true));
    write_source("opaque.pam", pattern(37, 23, false));
    struct Case {
        const char* file;
        const char* make;  // ImageMagick arguments after the source
        int tolerance;
        const char* reference_ops = "";
    };
    // Formats that store 8-bit samples exactly are mostly held to 0. A change of sample depth
    // (16-bit, RGB565) allows 1 for rounding, and lossy coding allows 2 or 3, as two decoders may
    // round differently. Rows with reduced colours are still held to 0, because both sides read
    // the same reduced file and neither is compared with the source.
    const Case cases[] = {
        {"rgba.png", "alpha.pam rgba.png", 0},
        {"rgba16.png", "alpha.pam -depth 16 rgba16.png", 1},
        {"palette.png", "opaque.pam -colors 16 PNG8:palette.png", 0},
        {"gray.png", "opaque.pam -colorspace gray gray.png", 0},
        {"interlaced.png", "alpha.pam -interlace PNG interlaced.png", 0},
        {"q95.jpg", "opaque.pam -quality 95 q95.jpg", 2},
        {"gray.jpg", "opaque.pam -colorspace gray gray.jpg", 2},
        {"cmyk.jpg", "opaque.pam -colorspace cmyk cmyk.jpg", 3, "-colorspace sRGB"},
        {"plain.gif", "opaque.pam -colors 32 plain.gif", 0},
        {"clear.gif", "alpha.pam -colors 32 clear.gif", 0},
        {"interlaced.gif", "opaque.pam -colors 32 -interlace GIF interlaced.gif", 0},
        {"lossless.webp", "alpha.pam -define webp:lossless=true lossless.webp", 0},
        {"lossy.webp", "opaque.pam -quality 90 lossy.webp", 3},
        {"rgb.tif", "opaque.pam -alpha off -compress lzw rgb.tif", 0},
        {"rgba.tif", "alpha.pam -compress zip rgba.tif", 2},  // libtiff premultiplies on the way
        {"be16.tif", "opaque.pam -alpha off -depth 16 -endian MSB be16.tif", 1},
        {"bgr24.bmp", "opaque.pam -alpha off BMP3:bgr24.bmp", 0},
        // Palette bitmaps without alpha: ImageMagick's reader can leave a palette
        // entry's alpha unset (it varies with the machine and its load), so its
        // reading is made opaque.
        {"pal8.bmp", "opaque.pam -alpha off -colors 16 -type palette BMP3:pal8.bmp", 0, "-alpha opaque"},
        {"rle8.bmp", "opaque.pam -alpha off -colors 16 -type palette -compress RLE BMP3:rle8.bmp", 0, "-alpha opaque"},
        {"mono.bmp", "opaque.pam -alpha off -type bilevel BMP3:mono.bmp", 0, "-alpha opaque"},
        {"os2.bmp", "opaque.pam -alpha off -colors 16 -type palette BMP2:os2.bmp", 0, "-alpha opaque"},
        {"v5.bmp", "alpha.pam BMP:v5.bmp", 0},
        {"rgb565.bmp", "opaque.pam -alpha off -define bmp:subtype=RGB565 BMP:rgb565.bmp", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        run(std::string("convert ") + c.make);
        const auto bytes = slurp(path(c.file));
        const auto decoded = decode_logo_bytes(bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        const Image ref = reference(c.file, c.reference_ops);
        ASSERT_FALSE(ref.pixels.empty());
        EXPECT_LE(max_difference(*decoded, ref), c.tolerance);
    }
}

TEST_F(LogoDecode, JpegOrientationsMatchAutoOrient) {
    write_source("src.pam", pattern(400, 300, false));
    run("convert src.pam -quality 92 base.jpg");
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const std::string name = "o" + std::to_string(o) + ".jpg";
        // Each round starts from a copy of the same JPEG and changes the tag alone, so the coded
        // pixels are identical and a difference can come from the turning.
        run("cp base.jpg " + name + " && exiftool -q -n -Orientation=" + std::to_string(o) + " -overwrite_original " +
            name);
        const auto decoded = decode_logo_bytes(slurp(path(name)));
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        // Values 5 to 8 include a quarter turn, so 400 x 300 comes out as 300 x 400.
        EXPECT_EQ(decoded->width, o >= 5 ? 300u : 400u);
        EXPECT_EQ(decoded->height, o >= 5 ? 400u : 300u);
        EXPECT_LE(max_difference(*decoded, reference(name, "-auto-orient")), 1);
    }
}

TEST_F(LogoDecode, OrientationIsHonouredInEveryContainerThatCarriesIt) {
    write_source("src.pam", pattern(30, 20, true));
    // Made from the source by an explicit turn, so this reference does not depend on ImageMagick
    // reading any tag. Orientation 6 asks for the same quarter turn clockwise.
    const Image turned = reference("src.pam", "-rotate 90");
    struct Case {
        const char* file;
        const char* make;
    };
    const Case cases[] = {
        {"exif.png", "convert src.pam exif.png && exiftool -q -n -Orientation=6 -overwrite_original exif.png"},
        {"exif.webp",
         "convert src.pam -define webp:lossless=true exif.webp && exiftool -q -n -Orientation=6 -overwrite_original "
         "exif.webp"},
        {"tagged.tif", "convert src.pam -compress lzw tagged.tif && exiftool -q -n -Orientation=6 -overwrite_original tagged.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        run(c.make);
        const auto decoded = decode_logo_bytes(slurp(path(c.file)));
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_LE(max_difference(*decoded, turned), 2);
    }
}

TEST_F(LogoDecode, FormatComesFromContentNotName) {
    write_source("src.pam", pattern(12, 7, true));
    // The PNG: prefix wins over the file name, so this writes PNG data under a JPEG name. A
    // decoder that went by the name would refuse it.
    run("convert src.pam PNG:logo.jpg");
    const auto bytes = vel::logos::read_logo_file(path("logo.jpg").string());
    ASSERT_TRUE(bytes.ok());
    const auto decoded = decode_logo_bytes(*bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(max_difference(*decoded, reference("logo.jpg")), 0);
}

// A view carries its length, so text with the sv suffix keeps its zero bytes; a plain literal
// would end at the first one.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// A BMP with a 40-byte header and no pixels.
std::vector<std::uint8_t> bmp_header(std::int32_t w, std::int32_t h, std::uint16_t bpp = 24) {
    // 14 bytes of file header plus 40 of image header. Numbers are little-endian, and a negative
    // size goes in as two's complement: -2 becomes FE FF FF FF.
    std::vector<std::uint8_t> b(54, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(w));
    put32(22, std::uint32_t(h));
    b[26] = 1;
    b[28] = std::uint8_t(bpp);
    return b;
}

// The CRC-32 that PNG chunks use, one bit at a time. The mask 0 - (c & 1) is all ones when the low
// bit is set and 0 otherwise, so the polynomial is applied without a branch.
std::uint32_t crc32_of(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// The length field counts the data alone, while the checksum covers type and data, so these two
// are joined first. Both numbers are big-endian: 13 bytes of IHDR data give 00 00 00 0D.
void put_png_chunk(std::vector<std::uint8_t>& b, std::string_view type, const std::vector<std::uint8_t>& data) {
    for (int i = 3; i >= 0; --i) b.push_back(std::uint8_t(data.size() >> (8 * i)));
    std::vector<std::uint8_t> chunk(type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    b.insert(b.end(), chunk.begin(), chunk.end());
    const std::uint32_t crc = crc32_of(chunk.data(), chunk.size());
    for (int i = 3; i >= 0; --i) b.push_back(std::uint8_t(crc >> (8 * i)));
}

// A PNG claiming the given size, with a token data chunk: the size alone must
// decide before any pixel memory is taken.
std::vector<std::uint8_t> png_header(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> b = bytes_of("\x89PNG\r\n\x1a\n");
    std::vector<std::uint8_t> ihdr;
    for (std::uint32_t v : {w, h})
        for (int i = 3; i >= 0; --i) ihdr.push_back(std::uint8_t(v >> (8 * i)));
    // 8 bits per sample, colour type 6 (RGBA), then the standard compression and filter methods
    // and no interlacing. With the two sizes this makes the 13 bytes IHDR must have.
    for (std::uint8_t v : {8, 6, 0, 0, 0}) ihdr.push_back(v);
    put_png_chunk(b, "IHDR", ihdr);
    put_png_chunk(b, "IDAT", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    put_png_chunk(b, "IEND", {});
    return b;
}

TEST(LogoDecodeTexts, RefusalsAndFixedMessages) {
    using namespace std::string_view_literals;
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    // The size rows hold headers whose claimed pixels are not there: 30000 x 30000 as RGBA would
    // need 3.6 billion bytes, so the refusal must come from the size.
    const Case cases[] = {
        {bytes_of("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0"sv), "Ico is not a logo format the preview draws"},
        {bytes_of("qoif\0\0\0\1\0\0\0\1\4\0"sv), "Qoi is not a logo format the preview draws"},
        {bytes_of("\0\0\0\x1c" "ftypavif\0\0\0\0"sv), "Avif is not a logo format the preview draws"},
        {bytes_of("\0\0\0 ftypavif\0\0\0\0"sv), "Avif is not a logo format the preview draws"},
        {bytes_of("P6\n2 2\n255\n"sv), "Pnm is not a logo format the preview draws"},
        {bytes_of("DDS \x7c\0\0\0"sv), "Dds is not a logo format the preview draws"},
        {bytes_of("#?RADIANCE\n"sv), "Hdr is not a logo format the preview draws"},
        {bytes_of("farbfeld\0\0\0\1"sv), "Farbfeld is not a logo format the preview draws"},
        {bytes_of("\x76\x2f\x31\x01\2\0\0\0"sv), "OpenExr is not a logo format the preview draws"},
        {bytes_of("RIFF\0\0\0\0WAVEfmt "sv), "The image format could not be determined"},
        {bytes_of("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"sv), "The image format could not be determined"},
        {{}, "The image format could not be determined"},
        {bytes_of("\x89PNG"sv), "The image format could not be determined"},  // too short to sign
        {bmp_header(0, 10), "The image is empty"},
        {bmp_header(10, 0), "The image is empty"},
        {bmp_header(20000, 20000), "Memory limit exceeded"},
        {png_header(30000, 30000), "Memory limit exceeded"},
        {png_header(0, 10), "The image is empty"},
    };
    for (const Case& c : cases) {
        const auto r = decode_logo_bytes(c.bytes);
        ASSERT_FALSE(r.ok()) << c.error;
        // A zero-width PNG is refused by libpng's own header check; either text is a refusal.
        if (c.error == "The image is empty" && c.bytes.size() > 1 && c.bytes[1] == 'P') {
            // The second byte tells the two kinds apart: P for PNG, M for BMP. So the BMP cases
            // still go on to the exact text.
            EXPECT_FALSE(r.error().empty());
            continue;
        }
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST(LogoDecodeTexts, HandWrittenBmpVariants) {
    // 2 x 2, 24-bit, top-down (negative height), rows padded to 8 bytes.
    std::vector<std::uint8_t> top_down = bmp_header(2, -2);
    // Pixels are stored blue, green, red: 0, 0, 255 is red and comes out as 255, 0, 0, 255, with
    // alpha filled in. A row is 2 * 3 = 6 bytes plus 2 of padding; reading the padding as pixels
    // would shift the second row.
    for (std::uint8_t v : {0, 0, 255, 0, 255, 0, 0, 0, /* row 2 */ 255, 0, 0, 255, 255, 255, 0, 0}) top_down.push_back(v);
    auto img = decode_logo_bytes(top_down);
    ASSERT_TRUE(img.ok()) << img.error();
    const std::uint8_t expected[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(img->pixels, std::vector<std::uint8_t>(std::begin(expected), std::end(expected)));

    // Pixel data cut short, a bad header size, and a negative width.
    std::vector<std::uint8_t> truncated = bmp_header(4, 4);
    // Four rows of 12 bytes need 48; only 10 are there.
    truncated.resize(truncated.size() + 10);
    EXPECT_FALSE(decode_logo_bytes(truncated).ok());
    std::vector<std::uint8_t> odd_header = bmp_header(2, 2);
    odd_header[14] = 41;
    EXPECT_FALSE(decode_logo_bytes(odd_header).ok());
    EXPECT_FALSE(decode_logo_bytes(bmp_header(-2, 2)).ok());
    EXPECT_FALSE(decode_logo_bytes(bmp_header(2, 2, 7)).ok());
}

TEST_F(LogoDecode, TruncatedAndDamagedFilesFailCleanly) {
    write_source("src.pam", pattern(40, 30, true));
    const char* makes[] = {"src.pam a.png",        "src.pam -quality 80 a.jpg",  "src.pam -colors 16 a.gif",
                           "src.pam a.webp",       "src.pam -compress lzw a.tif", "src.pam -alpha off BMP3:a.bmp",
                           "src.pam -alpha off -colors 16 -type palette -compress RLE BMP3:b.bmp"};
    const char* files[] = {"a.png", "a.jpg", "a.gif", "a.webp", "a.tif", "a.bmp", "b.bmp"};
    for (std::size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i]);
        run(std::string("convert ") + makes[i]);
        const auto whole = slurp(path(files[i]));
        ASSERT_TRUE(decode_logo_bytes(whole).ok());
        for (std::size_t keep : {std::size_t(8), std::size_t(30), whole.size() / 3, whole.size() / 2}) {
            const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(std::min(keep, whole.size())));
            const auto r = decode_logo_bytes(cut);
            // Some formats may still give a picture from a partial file, so success is allowed; a
            // refusal must carry a message.
            if (!r.ok()) {
                EXPECT_FALSE(r.error().empty());
            }
        }
        // Damage in the header area and in the middle of the data: an answer, never a crash.
        for (std::size_t at : {std::size_t(12), std::size_t(20), whole.size() / 2}) {
            std::vector<std::uint8_t> damaged = whole;
            // XOR with a non-zero value changes every byte it touches, so the damage is real
            // whatever the file held.
            for (std::size_t k = at; k < std::min(at + 6, damaged.size()); ++k) damaged[k] ^= 0xA5;
            (void)decode_logo_bytes(damaged);
        }
    }
}

TEST_F(LogoDecode, RandomlyMutatedFilesNeverCrash) {
    write_source("src.pam", pattern(24, 16, true));
    const char* makes[] = {"src.pam m.png", "src.pam -quality 80 m.jpg", "src.pam -colors 8 m.gif",
                           "src.pam m.webp", "src.pam -compress lzw m.tif",
                           "src.pam -alpha off -colors 16 -type palette -compress RLE BMP3:m.bmp",
                           "src.pam BMP:v.bmp"};
    const char* files[] = {"m.png", "m.jpg", "m.gif", "m.webp", "m.tif", "m.bmp", "v.bmp"};
    // A fixed seed, and plain remainders instead of library distributions, give the same random
    // sequence on every run and platform, which helps to repeat a failure.
    std::mt19937 rng(1234);
    for (std::size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i]);
        // The closing || true lets the line succeed when the tag cannot be written to a format;
        // the check for an empty file below catches a failed conversion instead.
        run(std::string("convert ") + makes[i] + " && exiftool -q -n -Orientation=3 -overwrite_original " + files[i] +
            " || true");
        const auto whole = slurp(path(files[i]));
        ASSERT_FALSE(whole.empty());
        for (int n = 0; n < 150; ++n) {
            std::vector<std::uint8_t> m = whole;
            const int flips = 1 + int(rng() % 8);
            // The first four bytes are left alone, so the start of the signature survives and the
            // damage lands further in. The remainder needs a file longer than 4 bytes.
            for (int k = 0; k < flips; ++k) m[4 + rng() % (m.size() - 4)] = std::uint8_t(rng());
            // Every fifth file, 30 of the 150, is also cut to between 4 bytes and one less than
            // its length.
            if (n % 5 == 0) m.resize(4 + rng() % (m.size() - 4));
            const auto r = decode_logo_bytes(m);
            if (r.ok()) {
                // A damaged file may still decode, but then the size and the pixel buffer must
                // agree, since code that indexes by width and height would otherwise run past the
                // end.
                EXPECT_EQ(r->pixels.size(), std::size_t(r->width) * r->height * 4);
            }
        }
    }
}

TEST(ExifOrientation, ReadsIfd0TagAndRejectsDamage) {
    // Little-endian TIFF header, IFD at 8 with one entry: tag 0x0112, given type, count 1, value.
    auto block = [](std::uint16_t type, std::uint16_t value, std::uint32_t ifd = 8) {
        // Offsets: 0 byte order and 42, 4 IFD position, 8 entry count, 10 tag, 12 type, 14 value
        // count, 18 value, 22 next IFD. Type, value and position go in as one byte each, so they
        // must stay below 256.
        std::vector<std::uint8_t> b = {'I', 'I', 42, 0, std::uint8_t(ifd), 0, 0, 0, 1, 0, 0x12, 0x01,
                                       std::uint8_t(type), 0, 1, 0, 0, 0, std::uint8_t(value), 0, 0, 0, 0, 0, 0, 0};
        return b;
    };
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint16_t> expected;
    };
    // The same fields with high bytes first. A 2-byte value sits at the start of its 4-byte field,
    // so the 6 is at offset 19, not 21.
    const std::vector<std::uint8_t> big_endian = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3,
                                                  0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
    // Valid orientations are 1 to 8, so 0 and 9 test both edges.
    const Case cases[] = {
        {block(3, 6), 6},
        {block(3, 8), 8},
        {big_endian, 6},
        {block(3, 0), std::nullopt},
        {block(3, 9), std::nullopt},
        {block(2, 6), std::nullopt},       // ASCII: not a number
        {block(3, 6, 200), std::nullopt},  // IFD beyond the block
        {[&] {
             auto b = block(3, 6);
             // 15 bytes end inside the entry, which runs from offset 10 to 21.
             b.resize(15);  // entry cut off
             return b;
         }(),
         std::nullopt},
        {{'I', 'I', 43, 0}, std::nullopt},
        {{}, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(vel::logos::exif_orientation(cases[i].bytes), cases[i].expected) << "case " << i;
}

TEST_F(LogoDecode, ReadLogoFileReadsOnlyRegularFiles) {
    // Three bytes that are no image: reading does not look at the contents, decoding does.
    spit(path("a.png"), {1, 2, 3});
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    fs::create_directory(path("dir"));
    EXPECT_EQ(*vel::logos::read_logo_file(path("a.png").string()), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(vel::logos::read_logo_file(path("missing").string()).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(vel::logos::read_logo_file(path("pipe").string()).error(), "Not a regular file");
    EXPECT_EQ(vel::logos::read_logo_file(path("dir").string()).error(), "Is a directory (os error 21)");
}

}  // namespace
