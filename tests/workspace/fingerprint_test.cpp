/*
 * Checks the quick description of a photo file: its size, its modification time in seconds as
 * text, and its pixel size where one is found. The test encodes small images in memory, writes
 * them under telling names and compares file_fingerprint with stat and the known dimensions. A
 * hand-built TIFF stands in for a raw photo. Special cases follow: an old timestamp, a missing
 * path and a FIFO.
 */
#include "workspace/fingerprint.h"

#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "codec/encode.h"
#include "codec/image.h"
#include "support.h"

namespace vel::workspace {
namespace {

using namespace testing;

std::string as_string(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A little-endian TIFF laid out like a DNG: a 160x120 preview in IFD0 and a
// 6000x4000 raw image in its SubIFD.
std::string small_dng() {
    std::vector<uint8_t> out;
    // Writes the low byte first, as the "II" mark at the start of the file announces; u32 builds
    // on it, low half first.
    auto u16 = [&](uint16_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); };
    // One directory entry takes 2 + 2 + 4 + 4 = 12 bytes. A 16-bit value (type 3) sits in the
    // first half of the value field and needs two bytes of padding, or the entries after it would
    // be misaligned.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        u16(tag), u16(type), u32(1);
        if (type == 3) u16(uint16_t(value)), u16(0);
        else u32(value);
    };
    out = {'I', 'I'};
    u16(42), u32(8);
    // IFD0 at 8: 3 entries -> 2 + 36 + 4 = 42 bytes; SubIFD at 50.
    u16(3);
    // The last entry holds the offset of the second directory. Its 50 must match the padding
    // target below, so adding an entry here means changing both.
    entry(256, 3, 160), entry(257, 3, 120), entry(330, 4, 50);
    u32(0);
    while (out.size() < 50) out.push_back(0);
    u16(2);
    entry(256, 4, 6000), entry(257, 4, 4000);
    u32(0);
    return as_string(out);
}

TEST(Fingerprint, SizeTimeAndPixelSize) {
    TempDir dir;
    // Width and height differ, so swapped values would be noticed; the buffer holds 3 bytes per
    // pixel.
    std::vector<uint8_t> rgb(37 * 21 * 3, 128);
    auto jpeg = codec::encode_jpeg(rgb, 37, 21, 90);
    ASSERT_TRUE(jpeg);
    auto img = codec::make_image(5, 3, 3);
    ASSERT_TRUE(img);
    auto png = codec::encode_png(*img);
    ASSERT_TRUE(png);

    // The JPEG is measured with or without an extension, the PNG gets no pixel size, and the .DNG
    // reports the 6000x4000 of the inner directory rather than the 160x120 preview.
    struct Case {
        std::string name, bytes;
        std::optional<uint32_t> width, height;
    } cases[] = {
        {"photo.JPG", as_string(*jpeg), 37, 21},
        {"jpeg-without-extension", as_string(*jpeg), 37, 21},
        {"shot.png", as_string(*png), std::nullopt, std::nullopt},
        {"raw.DNG", small_dng(), 6000, 4000},
        // A JPEG named .dng is asked for its sensor size only.
        {"fake.dng", as_string(*jpeg), std::nullopt, std::nullopt},
        {"broken.dng", "not a tiff at all", std::nullopt, std::nullopt},
        {"empty.jpg", "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string p = dir / c.name;
        write_file(p, c.bytes);
        struct stat st;
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        ::testing::internal::CaptureStderr();
        // Error output is captured around this call, which keeps messages about the broken files
        // out of the test log.
        const auto fp = file_fingerprint(p);
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(fp) << c.name;
        EXPECT_EQ(fp->file_size, c.bytes.size()) << c.name;
        EXPECT_EQ(fp->modified_at, std::to_string(st.st_mtim.tv_sec)) << c.name;
        EXPECT_EQ(fp->width, c.width) << c.name;
        EXPECT_EQ(fp->height, c.height) << c.name;
    }
    EXPECT_EQ(file_fingerprint(dir / "photo.JPG")->to_json().dump(),
              R"({"file_size":)" + std::to_string(jpeg->size()) + R"(,"modified_at":")" +
                  file_fingerprint(dir / "photo.JPG")->modified_at + R"(","width":37,"height":21})");

    // Before 1970 the time is empty; a missing path has no fingerprint; a
    // FIFO is not read (it would block).
    const timespec old[2] = {{0, 0}, {-86400, 0}};
    // The modification time is set to one day, 86400 seconds, before the epoch.
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "shot.png").c_str(), old, 0), 0);
    EXPECT_EQ(file_fingerprint(dir / "shot.png")->modified_at, "");
    EXPECT_EQ(file_fingerprint(dir / "missing.jpg"), std::nullopt);
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0644), 0);
    const auto fifo = file_fingerprint(dir / "pipe.jpg");
    // The FIFO still has a fingerprint from its metadata and just lacks a pixel size.
    ASSERT_TRUE(fifo);
    EXPECT_EQ(fifo->width, std::nullopt);
}

}  // namespace
}  // namespace vel::workspace
