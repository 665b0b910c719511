/*
 * Checks the two readers that hand a picture to the caller as a base64 data URL: one for the whole
 * image, one for its embedded thumbnail. Test files are built byte by byte, written to a temporary
 * folder, read back, and compared with the bytes that went in. For DNG files the dimensions of the
 * answered JPEG tell which embedded picture was chosen. Log output is captured around calls that
 * may write to stderr, both to check it and to keep it out of the test report.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codec/encode.h"
#include "dng_builder.h"
#include "dng_walk/dng_walk.h"
#include "common/base64.h"
#include "imaging/image_reading.h"
#include "support.h"

namespace vel::imaging {
namespace {

using testing::TempDir;

// Checks the data URL's prefix and returns the decoded bytes after it. A missing URL is recorded
// as a failure and gives an empty vector, so the caller can go on to its own comparison.
std::vector<std::uint8_t> payload(const std::optional<std::string>& data_url, const std::string& prefix) {
    EXPECT_TRUE(data_url);
    if (!data_url) return {};
    EXPECT_TRUE(data_url->starts_with(prefix)) << data_url->substr(0, 40);
    return base64_decode_strict(data_url->substr(prefix.size())).value();
}

// The media type comes from the bytes: a name that lies changes nothing, and
// bytes of no picture type answer nothing (as an unreadable file does).
TEST(ReadImageBase64, MimeFromTheBytesAndTheDngPreview) {
    TempDir dir;
    // These samples carry little more than their leading signature and could not be decoded as
    // pictures, so the type must be recognised from the first bytes alone.
    const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2};
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0};
    const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1};
    const std::vector<std::uint8_t> tiff = {'I', 'I', 0x2A, 0, 8, 0, 0, 0};
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    const struct {
        std::string name;
        std::vector<std::uint8_t> bytes;
        const char* mime;  // nullptr: nothing
    } cases[] = {
        {"photo.PNG", png, "image/png"},   {"anim.gif", gif, "image/gif"},      {"shot.jpeg", jpeg, "image/jpeg"},
        {"scan.tiff", tiff, "image/tiff"}, {"noextension", jpeg, "image/jpeg"}, {"x.dng.d/raw", png, "image/png"},
        {"named.jpg", png, "image/png"},   {"notes.jpg", text, nullptr},        {"empty.jpg", {}, nullptr},
        {"short.png", {0x89, 'P'}, nullptr},
    };
    for (const auto& c : cases) {
        const auto p = dir.file(c.name);
        // One case sits in a subfolder, "x.dng.d/raw", which must exist before the write. Its
        // folder name contains ".dng" but the file is still to be read as a plain PNG.
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        testing::write_bytes(p, c.bytes);
        ::testing::internal::CaptureStderr();
        const auto got = read_image_base64(p);
        ::testing::internal::GetCapturedStderr();
        if (c.mime)
            EXPECT_EQ(payload(got, std::string("data:") + c.mime + ";base64,"), c.bytes) << c.name;
        else
            EXPECT_EQ(got, std::nullopt) << c.name;
    }
    EXPECT_EQ(read_image_base64(dir.file("missing.png")), std::nullopt);

    const auto dng_path = dir.file("raw.DNG");
    testing::write_bytes(dng_path, testing::make_dng({}));
    ::testing::internal::CaptureStderr();
    const auto preview = payload(read_image_base64(dng_path), "data:image/jpeg;base64,");
    const auto log = ::testing::internal::GetCapturedStderr();
    // The default DNG also holds a 32x24 JPEG, which the thumbnail test below expects; the full
    // reader has to pick the 80x60 one.
    EXPECT_EQ(dng::get_jpeg_dimensions(preview), (dng::Dimensions{80, 60}));
    // The logged byte count must equal the size of the decoded payload, which ties the message to
    // the picture actually returned.
    EXPECT_NE(log.find(fmt::format("[DNG] Extracted embedded JPEG: {} bytes from {}\n", preview.size(), dng_path)),
              std::string::npos)
        << log;

    // No JPEG inside: the DNG's own bytes, labelled as what they are (TIFF).
    testing::DngSpec bare;
    bare.with_preview = bare.with_thumb = false;
    const auto bare_dng = dir.file("bare.dng");
    testing::write_bytes(bare_dng, testing::make_dng(bare));
    ::testing::internal::CaptureStderr();
    // The payload has to match the file byte for byte, so nothing is converted on this path.
    EXPECT_EQ(payload(read_image_base64(bare_dng), "data:image/tiff;base64,"), testing::read_bytes(bare_dng));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("[DNG] WARNING: No JPEG found, sending raw bytes: " +
                                                            bare_dng + "\n"),
              std::string::npos);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(read_image_base64(dir.file("gone.dng")), std::nullopt);
    ::testing::internal::GetCapturedStderr();
}

// A JPEG whose EXIF block holds IFD0 and an IFD1 with the given thumbnail
// tags; the thumbnail bytes sit at the end of the TIFF data.
struct ExifThumb {
    std::uint16_t type = 4;           // LONG or SHORT
    std::int64_t offset_delta = 0;    // added to the real offset
    std::int64_t length_delta = 0;    // added to the real length
    // When false, IFD0's next pointer is written as 0. The IFD1 bytes are still there, but no
    // pointer leads to them.
    bool with_ifd1 = true;
    std::vector<std::uint8_t> thumb = {0xFF, 0xD8, 0xAA, 0xBB, 0xFF, 0xD9};
};

// Lays out the start marker, an APP1 segment with the hand-made TIFF block, then the rest of a
// real 4x4 JPEG. The offsets inside the TIFF block are fixed numbers, so adding or resizing an
// entry means recomputing 26 and the thumbnail position.
std::vector<std::uint8_t> jpeg_with_exif(const ExifThumb& t) {
    std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // Low byte first, as the "II" header announces: 26 is stored as 1A 00 00 00.
    auto put16 = [&](std::uint32_t v) { tiff.push_back(std::uint8_t(v)), tiff.push_back(std::uint8_t(v >> 8)); };
    auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    // IFD0 at 8: one entry (Orientation), next IFD at 26.
    put16(1), put16(274), put16(3), put32(1), put32(1), put32(t.with_ifd1 ? 26 : 0);
    // IFD1 at 26: two entries, then the thumbnail at 56.
    const std::uint32_t at = 26 + 2 + 24 + 4;
    put16(2);
    auto entry = [&](std::uint16_t tag, std::int64_t v) {
        put16(tag), put16(t.type), put32(1);
        // A SHORT fills the first two bytes of the four-byte value field and the rest is padding.
        // Other types, including the unsuitable type 2, get the full 32 bits.
        if (t.type == 3) put16(std::uint32_t(v)), put16(0);
        else put32(std::uint32_t(v));
    };
    // Tags 513 and 514 give the thumbnail's offset and length. With the default 6-byte thumbnail
    // the block ends at 56 + 6 = 62, so raising either value by 1 reaches 63, one byte too far.
    entry(513, std::int64_t(at) + t.offset_delta);
    entry(514, std::int64_t(t.thumb.size()) + t.length_delta);
    put32(0);
    tiff.insert(tiff.end(), t.thumb.begin(), t.thumb.end());

    std::vector<std::uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1};
    // The segment length counts its own two bytes and the six of the Exif header, but not the
    // marker: 2 + 6 + 62 = 70 by default. It has to fit in 16 bits, which limits the thumbnail
    // size.
    const std::size_t len = 2 + 6 + tiff.size();
    out.push_back(std::uint8_t(len >> 8)), out.push_back(std::uint8_t(len));
    // The explicit length 6 keeps the two NUL bytes, which a plain C string conversion would drop.
    for (char c : std::string("Exif\0\0", 6)) out.push_back(std::uint8_t(c));
    out.insert(out.end(), tiff.begin(), tiff.end());
    std::vector<std::uint8_t> px(4 * 4 * 3, 100);
    const auto body = codec::encode_jpeg(px, 4, 4, 80).value();
    // Skips the encoder's own FF D8, since the start marker is already written. Because these
    // bytes follow the TIFF block, a thumbnail that runs past the block still lies within the file
    // and must be refused by the block's end.
    out.insert(out.end(), body.begin() + 2, body.end());
    return out;
}

// A thumbnail of 20 KB: it spans several of the reader's 8 KB blocks.
std::vector<std::uint8_t> large_thumb() {
    std::vector<std::uint8_t> t = {0xFF, 0xD8};
    // Neighbouring bytes differ by 7 modulo 256, so the filler never forms an FF D8 or FF D9 pair
    // of its own.
    for (int i = 0; i < 20000; ++i) t.push_back(std::uint8_t(i * 7 + 3));
    t.push_back(0xFF), t.push_back(0xD9);
    return t;
}

TEST(ReadThumbnailBase64, ExifThumbnailOrNothing) {
    TempDir dir;
    const struct {
        std::string name;
        ExifThumb spec;
        bool found;
    } cases[] = {
        {"long", {}, true},
        {"short", {.type = 3}, true},
        {"past-the-end", {.length_delta = 1}, false},
        {"offset-past-the-end", {.offset_delta = 1}, false},
        {"too-short", {.length_delta = -5}, false},
        {"not-a-jpeg", {.thumb = {0x00, 0xD8, 0xAA, 0xBB, 0xFF, 0xD9}}, false},
        {"no-ifd1", {.with_ifd1 = false}, false},
        {"ascii-type", {.type = 2}, false},
        {"across-blocks", {.thumb = large_thumb()}, true},
        {"across-blocks-past-the-end", {.length_delta = 1, .thumb = large_thumb()}, false},
    };
    for (const auto& c : cases) {
        const auto p = dir.file(c.name + ".jpg");
        testing::write_bytes(p, jpeg_with_exif(c.spec));
        const auto r = read_thumbnail_base64(p);
        EXPECT_EQ(r.has_value(), c.found) << c.name;
        // The payload is compared only when a thumbnail was both expected and found; a wrong
        // presence has already been recorded above.
        if (c.found && r) {
            EXPECT_EQ(payload(r, "data:image/jpeg;base64,"), c.spec.thumb) << c.name;
        }
    }
    // No EXIF at all, or no file.
    const auto plain = dir.file("plain.jpg");
    std::vector<std::uint8_t> px(4 * 4 * 3, 100);
    testing::write_bytes(plain, codec::encode_jpeg(px, 4, 4, 80).value());
    EXPECT_EQ(read_thumbnail_base64(plain), std::nullopt);
    EXPECT_EQ(read_thumbnail_base64(dir.file("missing.jpg")), std::nullopt);

    // A DNG answers its smallest embedded JPEG.
    const auto dng_path = dir.file("raw.dng");
    testing::write_bytes(dng_path, testing::make_dng({}));
    ::testing::internal::CaptureStderr();
    const auto small = payload(read_thumbnail_base64(dng_path), "data:image/jpeg;base64,");
    ::testing::internal::GetCapturedStderr();
    // Of the 80x60 and 32x24 JPEGs in the default DNG, the smaller one is answered here.
    EXPECT_EQ(dng::get_jpeg_dimensions(small), (dng::Dimensions{32, 24}));
}

}  // namespace
}  // namespace vel::imaging
