#include "metadata/jpeg_segments.h"

#include <gtest/gtest.h>

#include "metadata/preserved_metadata.h"

#include "test_support.h"

namespace vel::metadata {
namespace {

using testing::make_jpeg;

// Splitting and writing back reproduces every kind of JPEG byte for byte,
// including restart markers inside scans, several scans with tables between
// them, and data stored after the end-of-image marker.
TEST(JpegSegments, RoundTripIsByteExact) {
    Bytes with_trailer = make_jpeg({.width = 20, .height = 12});
    const Bytes appended = make_jpeg({.width = 8, .height = 8});  // a second image, as camera files carry
    with_trailer.insert(with_trailer.end(), appended.begin(), appended.end());
    struct Case {
        const char* name;
        Bytes jpeg;
        int scans;
    } cases[] = {
        {"baseline", make_jpeg({.width = 33, .height = 17}), 1},
        {"progressive", make_jpeg({.width = 40, .height = 40, .progressive = true}), 10},
        {"restart markers", make_jpeg({.width = 64, .height = 64, .restart_rows = 1}), 1},
        {"trailing image", with_trailer, 1},
    };
    for (const auto& c : cases) {
        auto segs = parse_jpeg_segments(c.jpeg);
        ASSERT_TRUE(segs.ok()) << c.name << ": " << segs.error();
        int scans = 0;
        for (const auto& s : *segs) scans += s.marker == kMarkerSos;
        EXPECT_EQ(scans, c.scans) << c.name;
        EXPECT_EQ(segs->back().marker, kMarkerEoi) << c.name;
        auto back = write_jpeg_segments(*segs);
        ASSERT_TRUE(back.ok()) << c.name;
        EXPECT_EQ(*back, c.jpeg) << c.name;
    }
}

TEST(JpegSegments, MalformedInputIsRefused) {
    const Bytes good = make_jpeg();
    auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"png signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
        {"only start marker", {0xFF, 0xD8}},
        {"length below two", with(4, {0x00, 0x01})},
        {"length past the end", with(4, {0xFF, 0xFF})},
        {"stuffed zero outside a scan", with(2, {0xFF, 0x00})},
        {"second start marker", with(2, {0xFF, 0xD8})},
        {"garbage between segments", with(2, {0x12, 0x34})},
    };
    for (const auto& c : cases) {
        auto r = parse_jpeg_segments(c.bytes);
        EXPECT_FALSE(r.ok()) << c.name;
    }
}

// Every prefix of a file either splits (cut inside the scan data: decoders
// still show such files) or fails with a message; none may crash.
TEST(JpegSegments, EveryTruncationIsHandled) {
    const Bytes good = make_jpeg({.width = 24, .height = 24});
    auto full = parse_jpeg_segments(good);
    ASSERT_TRUE(full.ok());
    std::size_t header_end = 2;
    for (const auto& s : *full) {
        header_end += 2 + (s.has_length() ? 2 + s.payload.size() : 0);
        if (s.marker == kMarkerSos) break;
    }
    for (std::size_t n = 0; n < good.size(); ++n) {
        Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        auto r = parse_jpeg_segments(cut);
        if (n >= header_end) {
            ASSERT_TRUE(r.ok()) << n;
            EXPECT_EQ(*write_jpeg_segments(*r), cut) << n;
        } else {
            EXPECT_FALSE(r.ok()) << n;
            if (!r.ok()) {
                EXPECT_FALSE(r.error().empty());
            }
        }
    }
}

TEST(JpegSegments, WriterRefusesPayloadsTheLengthFieldCannotHold) {
    auto segs = *parse_jpeg_segments(make_jpeg());
    JpegSegment big;
    big.marker = kMarkerApp1;
    big.payload.assign(kMaxSegmentPayload, 'x');
    segs.insert(segs.begin() + 1, big);
    auto ok = write_jpeg_segments(segs);
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ((*parse_jpeg_segments(*ok))[1].payload.size(), kMaxSegmentPayload);
    segs[1].payload.push_back('x');
    auto r = write_jpeg_segments(segs);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("65533"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace vel::metadata

namespace vel::metadata {
namespace {

// Damaged headers (flipped bytes, cut files) through every metadata entry
// point: each answers or reports an error; the sanitizer build checks that
// nothing reads out of bounds.
TEST(JpegSegments, DamagedFilesThroughEveryEntryPoint) {
    PreservedMetadata meta;
    meta.exif = Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    meta.icc_profile = Bytes(300, 3);
    meta.xmp = Bytes(kXmpNs.begin(), kXmpNs.end());
    meta.xmp->push_back(0);
    const Bytes base = *inject_metadata(testing::make_jpeg({.width = 24, .height = 16}), meta);
    std::uint32_t state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    const std::size_t header = base.size() - 400;  // mostly metadata and tables
    for (int round = 0; round < 3000; ++round) {
        Bytes b = base;
        const int flips = 1 + static_cast<int>(next() % 4);
        for (int i = 0; i < flips; ++i) b[next() % header] = static_cast<std::uint8_t>(next());
        if (round % 3 == 0) b.resize(next() % b.size());
        auto segs = parse_jpeg_segments(b);
        if (segs) {
            auto back = write_jpeg_segments(*segs);
            ASSERT_TRUE(back.ok());
            auto again = parse_jpeg_segments(*back);
            ASSERT_TRUE(again.ok()) << round;
            EXPECT_EQ(again->size(), segs->size()) << round;
        }
        (void)extract_metadata(b);
        // Whatever gets written reads back as what was put in.
        auto injected = inject_metadata(b, meta);
        if (injected) {
            const PreservedMetadata back = extract_metadata(*injected);
            EXPECT_EQ(back.exif, meta.exif) << round;
            EXPECT_EQ(back.icc_profile, meta.icc_profile) << round;
            EXPECT_EQ(back.xmp, meta.xmp) << round;
        }
    }
}

}  // namespace
}  // namespace vel::metadata
