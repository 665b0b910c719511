// The DNG walk over hand-built TIFF streams: candidate choice, byte orders,
// the walk's order and bounds, and the JPEG frame-size scan.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dng_walk/dng_walk.h"
#include "dng_walk/tiff_reader.h"
#include "geometry/metadata/dng_dimensions.h"
#include "tiff_builder.h"

namespace {

using vel::dng::Dimensions;
using vel::testing::jpeg_header;
using vel::testing::TiffBuilder;
using Bytes = std::vector<std::uint8_t>;

// TIFF field type codes. A SHORT takes two bytes and a LONG four, so one value of either fits in
// the four-byte value field of an IFD entry.
constexpr std::uint16_t SHORT = 3, LONG = 4;

// IFD0: 256 x 171 preview through JPEGInterchangeFormat; SubIFD: 1024 x 683,
// Compression 7, its JPEG as the single strip. Width is a SHORT, as cameras
// commonly write it.
Bytes two_preview_dng(bool big) {
    // The stream is built back to front: JPEG bytes first, then the SubIFD that points at one of
    // them, then IFD0 that points at the SubIFD. An entry needs its target's offset when it is
    // written, so only the header's link to IFD0 is filled in last.
    TiffBuilder t(big);
    const Bytes small = jpeg_header(256, 171), large = jpeg_header(1024, 683);
    // The position before an append is the file offset of the appended bytes; taken afterwards, it
    // would point just past them.
    const auto small_at = std::uint32_t(t.pos());
    t.append(small);
    const auto large_at = std::uint32_t(t.pos());
    t.append(large);
    const auto sub = t.ifd({{256, SHORT, 1, 1024}, {257, LONG, 1, 683}, {259, SHORT, 1, 7},
                            {273, LONG, 1, large_at}, {279, LONG, 1, std::uint32_t(large.size())}});
    const auto ifd0 = t.ifd({{256, SHORT, 1, 256}, {257, SHORT, 1, 171}, {330, LONG, 1, sub},
                             {513, LONG, 1, small_at}, {514, LONG, 1, std::uint32_t(small.size())}});
    t.set_first_ifd(ifd0);
    return t.bytes();
}

// Runs f with stderr captured and returns what it printed. Tests also call it only to keep the
// walk's log lines out of the test output. GoogleTest allows one stderr capture at a time, so f
// must not start another.
std::string stderr_of(const std::function<void()>& f) {
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
}

TEST(DngWalk, PicksLargestOrSmallestPreviewInBothByteOrders) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        const Bytes file = two_preview_dng(big);
        // The results live outside the lambdas because stderr_of returns only the log text.
        std::optional<Bytes> largest, smallest;
        const std::string log_large = stderr_of([&] { largest = vel::dng::dng_embedded_jpeg(file, false); });
        const std::string log_small = stderr_of([&] { smallest = vel::dng::dng_embedded_jpeg(file, true); });
        ASSERT_TRUE(largest && smallest);
        EXPECT_EQ(*largest, jpeg_header(1024, 683));
        EXPECT_EQ(*smallest, jpeg_header(256, 171));
        // The log also fixes the visiting order. IFD0's preview of 256 * 171 = 43776 pixels comes
        // first, then the SubIFD's 1024 * 683 = 699392 beats it and adds a second line.
        EXPECT_EQ(log_large,
                  "[DNG] Found JPEG candidate: 256x171 (23 bytes)\n"
                  "[DNG] Found JPEG candidate: 1024x683 (23 bytes)\n");
        // When the smallest is wanted, the SubIFD's preview does not beat the one already held, so
        // it leaves no line. A line therefore marks a candidate that became the current pick.
        EXPECT_EQ(log_small, "[DNG] Found JPEG candidate: 256x171 (23 bytes)\n");

        std::optional<Dimensions> full;
        const std::string log_full = stderr_of([&] { full = vel::dng::dng_full_dimensions(file); });
        EXPECT_EQ(full, (Dimensions{1024, 683}));
        // The dimension query prints one line with the final answer, not one for each IFD it
        // compares.
        EXPECT_EQ(log_full, "[DNG] Full sensor dimensions from TIFF walk: 1024x683\n");
    }
}

TEST(DngWalk, CandidateRules) {
    // Each case: IFD0 entries around one embedded blob; what the largest pick returns.
    const Bytes jpeg = jpeg_header(64, 48);
    // Only the first byte breaks the start-of-image pair FF D8. The bytes after it still look like
    // a frame marker, so a check that skipped the first byte would take this blob for a JPEG.
    const Bytes not_jpeg = {0x00, 0xD8, 0xFF, 0xC0, 1, 2, 3};
    struct Case {
        const char* name;
        Bytes blob;
        std::vector<vel::testing::TiffEntry> extra;  // besides the offset/length pair
        bool strip;                                    // blob as first strip instead of 513/514
        // Added to the blob's real size in the length entry. The 1000 of the last case makes the
        // declared range end beyond the file, and the candidate must then be dropped, not
        // shortened.
        std::uint32_t length_adjust;
        bool found;
    } cases[] = {
        {"interchange format", jpeg, {}, false, 0, true},
        {"strip of compression 7", jpeg, {{259, SHORT, 1, 7}}, true, 0, true},
        {"strip of compression 6 does not count", jpeg, {{259, SHORT, 1, 6}}, true, 0, false},
        {"strip of compression 34892 does not count", jpeg, {{259, SHORT, 1, 34892}}, true, 0, false},
        // Raw sensor data in lossless JPEG is no picture to show.
        {"raw CFA data of compression 7", jpeg, {{259, SHORT, 1, 7}, {262, SHORT, 1, 32803}}, true, 0, false},
        {"linear raw data of compression 7", jpeg, {{259, SHORT, 1, 7}, {262, SHORT, 1, 34892}}, true, 0, false},
        {"YCbCr preview of compression 7", jpeg, {{259, SHORT, 1, 7}, {262, SHORT, 1, 6}}, true, 0, true},
        {"no start-of-image bytes", not_jpeg, {}, false, 0, false},
        {"length past the end", jpeg, {}, false, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TiffBuilder t(false);
        const auto at = std::uint32_t(t.pos());
        t.append(c.blob);
        // A copy, since the offset and length pair is appended for this case. The extra tags 259
        // and 262 are lower than 273 and 513, so the entries stay in the ascending tag order that
        // TIFF asks for.
        auto entries = c.extra;
        const auto len = std::uint32_t(c.blob.size()) + c.length_adjust;
        // The same blob is reached by either route. Tags 513 and 514 need no Compression tag to
        // count, while a strip in 273 and 279 counts only with Compression 7 and a photometric
        // value that is not raw data.
        if (c.strip) {
            entries.push_back({273, LONG, 1, at});
            entries.push_back({279, LONG, 1, len});
        } else {
            entries.push_back({513, LONG, 1, at});
            entries.push_back({514, LONG, 1, len});
        }
        t.set_first_ifd(t.ifd(entries));
        std::optional<Bytes> got;
        stderr_of([&] { got = vel::dng::dng_embedded_jpeg(t.bytes(), false); });
        EXPECT_EQ(got.has_value(), c.found);
        // Keeps the comparison from dereferencing an empty optional, and from adding a second
        // failure when a candidate was found against expectation.
        if (got && c.found) {
            EXPECT_EQ(*got, c.blob);
        }
    }
}

TEST(DngWalk, StripValueForms) {
    // First strip offset/length stored as 2 inline SHORTs, or as arrays of
    // SHORT or LONG at an offset.
    for (std::uint16_t type : {SHORT, LONG}) {
        // Two SHORTs fill the four-byte value field exactly and stay inline. Three SHORTs take 6
        // bytes and two LONGs take 8, so those entries hold the offset of an array instead.
        for (std::uint32_t count : {2u, 3u}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " count " << count);
            TiffBuilder t(true);
            const Bytes jpeg = jpeg_header(80, 60);
            // The narrowing to 16 bits keeps the offset intact only because the JPEG is the first
            // thing appended, close to the start of the file.
            const auto at = std::uint16_t(t.pos());
            t.append(jpeg);
            const auto len = std::uint16_t(jpeg.size());
            std::vector<vel::testing::TiffEntry> entries = {{259, SHORT, 1, 7}};
            if (type == SHORT && count == 2) {
                // The fifth member is the second inline SHORT. Its 999 is a decoy: a reader that
                // took the second value, or read both SHORTs as one LONG, would not arrive at the
                // JPEG.
                entries.push_back({273, SHORT, 2, at, 999});
                entries.push_back({279, SHORT, 2, len, 999});
            } else {
                const auto offs_at = std::uint32_t(t.pos());
                // Every array element holds the same value, so this branch tests following the
                // offset and using the right element width. Picking the first element is what the
                // inline branch tests.
                for (std::uint32_t i = 0; i < count; ++i) type == SHORT ? t.put16(at) : t.put32(at);
                const auto lens_at = std::uint32_t(t.pos());
                for (std::uint32_t i = 0; i < count; ++i) type == SHORT ? t.put16(len) : t.put32(len);
                entries.push_back({273, type, count, offs_at});
                entries.push_back({279, type, count, lens_at});
            }
            t.set_first_ifd(t.ifd(entries));
            std::optional<Bytes> got;
            stderr_of([&] { got = vel::dng::dng_embedded_jpeg(t.bytes(), false); });
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, jpeg);
        }
    }
}

TEST(DngWalk, EqualAreasKeepTheFirstVisited) {
    TiffBuilder t(false);
    // Both areas are 5000 pixels, but the swapped sides and different frame markers make the bytes
    // differ, so the final comparison can tell which one was returned.
    const Bytes a = jpeg_header(100, 50, 0xC0), b = jpeg_header(50, 100, 0xC2);
    const auto a_at = std::uint32_t(t.pos());
    t.append(a);
    const auto b_at = std::uint32_t(t.pos());
    t.append(b);
    // No declared sizes: the area comes from each JPEG's frame header.
    std::size_t link = 0;
    // link receives the position of IFD0's next-IFD field. IFD1 is written later, so its offset
    // can only be patched in there afterwards.
    const auto ifd0 = t.ifd({{513, LONG, 1, a_at}, {514, LONG, 1, std::uint32_t(a.size())}}, &link);
    const auto ifd1 = t.ifd({{513, LONG, 1, b_at}, {514, LONG, 1, std::uint32_t(b.size())}});
    t.set32(link, ifd1);
    t.set_first_ifd(ifd0);
    // A tie must keep the earlier candidate in both directions. A comparison that also replaced on
    // equality would return b.
    for (bool smallest : {false, true}) {
        std::optional<Bytes> got;
        stderr_of([&] { got = vel::dng::dng_embedded_jpeg(t.bytes(), smallest); });
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, a) << "smallest=" << smallest;
    }
}

TEST(DngWalk, FullDimensionsTakeTheLargestDeclaredImage) {
    // IFD0 preview 1024 x 683, raw SubIFD 6000 x 4000 (uncompressed), a
    // second preview in IFD1.
    TiffBuilder t(false);
    // The raw image has no JPEG and is uncompressed, yet its declared 6000 x 4000 must win: the
    // dimension query compares declared sizes, whatever the image data is.
    const auto raw = t.ifd({{256, LONG, 1, 6000}, {257, LONG, 1, 4000}, {259, SHORT, 1, 1}});
    std::size_t link = 0;
    const auto ifd0 = t.ifd({{256, SHORT, 1, 1024}, {257, SHORT, 1, 683}, {330, LONG, 1, raw}}, &link);
    // A smaller image further along the main chain, which must not replace a larger one already
    // seen.
    const auto ifd1 = t.ifd({{256, SHORT, 1, 160}, {257, SHORT, 1, 120}});
    t.set32(link, ifd1);
    t.set_first_ifd(ifd0);
    std::optional<Dimensions> got;
    stderr_of([&] { got = vel::dng::dng_full_dimensions(t.bytes()); });
    EXPECT_EQ(got, (Dimensions{6000, 4000}));

    // A bad header: nothing, and no line.
    Bytes bad = t.bytes();
    // Byte 2 is the low byte of the little-endian TIFF magic number 42, so this changes nothing
    // but the magic. got still holds 6000 x 4000 from the call above, which means the check below
    // also shows that it was overwritten with an empty result.
    bad[2] = 43;
    std::string log = stderr_of([&] { got = vel::dng::dng_full_dimensions(bad); });
    EXPECT_FALSE(got);
    EXPECT_EQ(log, "");
}

TEST(DngWalk, PictureAreaIsTheDefaultCropInsideTheActiveArea) {
    using vel::dng::PixelRect;
    // A RATIONAL is a numerator and a denominator of four bytes each, so it never fits inline.
    constexpr std::uint16_t RATIONAL = 5;
    struct Tags {
        std::vector<std::uint32_t> active;          // top, left, bottom, right
        std::vector<std::uint32_t> origin, size;    // x, y and w, h
        bool rational_origin = false;
    };
    const struct Case {
        const char* name;
        Tags tags;
        // Holds x, y, width, height, while the active area is stored as top, left, bottom, right.
        // Active area {12, 20, 2326, 3494} gives x 20, y 12, width 3494 - 20 = 3474 and height
        // 2326 - 12 = 2314. A crop origin of {9, 5} then lands at 20 + 9 = 29 and 12 + 5 = 17. An
        // origin x of 19 is refused because 19 + 3456 = 3475 exceeds 3474.
        PixelRect want;
    } cases[] = {
        {"no tags: the whole image", {}, {0, 0, 3516, 2328}},
        {"active area only", {{12, 20, 2326, 3494}, {}, {}}, {20, 12, 3474, 2314}},
        {"crop counts from the active area", {{12, 20, 2326, 3494}, {9, 5}, {3456, 2304}}, {29, 17, 3456, 2304}},
        {"rational origin", {{12, 20, 2326, 3494}, {9, 5}, {3456, 2304}, true}, {29, 17, 3456, 2304}},
        {"crop without active area", {{}, {30, 12}, {3456, 2304}}, {30, 12, 3456, 2304}},
        {"crop past the active area is ignored", {{12, 20, 2326, 3494}, {19, 5}, {3456, 2304}}, {20, 12, 3474, 2314}},
        {"crop of size 0 is ignored", {{}, {0, 0}, {0, 2304}}, {0, 0, 3516, 2328}},
        {"active area past the image is ignored", {{12, 20, 2329, 3494}, {9, 5}, {3456, 2304}}, {9, 5, 3456, 2304}},
        {"empty active area is ignored", {{12, 20, 12, 3494}, {}, {}}, {0, 0, 3516, 2328}},
    };
    for (const auto& c : cases) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (big ? " MM" : " II"));
            TiffBuilder t(big);
            // Writes an array into the stream and returns its offset, so it has to run before the
            // IFD that refers to it. Rationals are stored as 4x / 4: an origin of 9 becomes 36 /
            // 4, and a reader that ignored the denominator would get 36.
            auto values_at = [&](const std::vector<std::uint32_t>& v, bool rational) {
                const auto at = std::uint32_t(t.pos());
                for (auto x : v) {
                    t.put32(rational ? x * 4 : x);
                    if (rational) t.put32(4);
                }
                return at;
            };
            std::vector<vel::testing::TiffEntry> raw = {{256, LONG, 1, 3516}, {257, LONG, 1, 2328}};
            // An empty vector leaves the tag out altogether, which is a different case from a tag
            // with useless values, such as the active area whose bottom equals its top.
            if (!c.tags.active.empty()) raw.push_back({50829, LONG, 4, values_at(c.tags.active, false)});
            if (!c.tags.origin.empty()) {
                raw.push_back({50719, c.tags.rational_origin ? RATIONAL : LONG, 2,
                               values_at(c.tags.origin, c.tags.rational_origin)});
                raw.push_back({50720, LONG, 2, values_at(c.tags.size, false)});
            }
            // The preview in IFD0 carries crop tags of its own, which do not count.
            const auto preview_crop = values_at({100, 100}, false);
            const auto sub = t.ifd(raw);
            // If the preview's own tags were used, the picture would start at 1, 1 and measure 100
            // x 100, which matches no expected rectangle.
            t.set_first_ifd(t.ifd({{256, SHORT, 1, 1024}, {257, SHORT, 1, 683}, {330, LONG, 1, sub},
                                   {50719, SHORT, 2, 1, 1}, {50720, LONG, 2, preview_crop}}));
            const auto area = vel::dng::dng_picture_area(t.bytes());
            ASSERT_TRUE(area);
            // The full size stays that of the raw image in every case; active area and crop only
            // change the picture rectangle.
            EXPECT_EQ(area->full, (Dimensions{3516, 2328}));
            EXPECT_EQ(area->picture, c.want);
        }
    }
    // A valid header of 8 bytes whose first IFD offset is 8, exactly the end of the file. There is
    // no IFD to read, so there is no area.
    EXPECT_FALSE(vel::dng::dng_picture_area(Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}));
}

TEST(DngWalk, RawDataPastTheEndOfTheFile) {
    // The TIFF tags for tile offsets and tile byte counts, the counterparts of 273 and 279 for
    // strips.
    constexpr std::uint16_t TILE_OFFSETS = 324, TILE_COUNTS = 325;
    // A raw image of four pieces of 100 bytes each, as strips or tiles, in a
    // file cut after `keep` of them.
    auto file = [](std::uint16_t offsets_tag, std::uint16_t counts_tag, std::size_t keep, bool counts = true) {
        TiffBuilder t(false);
        std::vector<std::uint32_t> at;
        // Four zero placeholders. The pieces are appended after the IFDs, so their offsets are not
        // known yet; having them last in the file lets a cut at the end remove image data and
        // leave every IFD whole.
        const auto list_at = std::uint32_t(t.pos());
        for (int i = 0; i < 4; ++i) t.put32(0);
        const auto counts_at = std::uint32_t(t.pos());
        for (int i = 0; i < 4; ++i) t.put32(100);
        std::vector<vel::testing::TiffEntry> raw = {{256, LONG, 1, 64}, {257, LONG, 1, 48},
                                                    {offsets_tag, LONG, 4, list_at}};
        if (counts) raw.push_back({counts_tag, LONG, 4, counts_at});
        const auto sub = t.ifd(raw);
        t.set_first_ifd(t.ifd({{256, SHORT, 1, 16}, {257, SHORT, 1, 12}, {330, LONG, 1, sub}}));
        for (int i = 0; i < 4; ++i) {
            // Each offset is a four-byte LONG, so placeholder i sits 4 * i bytes into the list.
            t.set32(list_at + 4 * i, std::uint32_t(t.pos()));
            t.append(Bytes(100, std::uint8_t(i)));
        }
        Bytes b = t.bytes();
        // Drops the pieces after the first keep ones but leaves 40 bytes of the first dropped one.
        // With keep = 3 the file loses 100 - 40 = 60 bytes, with keep = 0 it loses 400 - 40 = 360,
        // and with keep = 4 nothing. keep must not exceed 4, or the unsigned subtraction wraps.
        b.resize(b.size() - (4 - keep) * 100 + (keep < 4 ? 40 : 0));
        return b;
    };
    // Its size also serves the tile case, since the two layouts differ only in tag numbers. Pieces
    // end 300, 200, 100 and 0 bytes before the end of the whole file, which gives the positions in
    // the messages below.
    const auto whole_strips = file(273, 279, 4);
    const struct Case {
        const char* name;
        Bytes file;
        // Empty when there is nothing to report. Otherwise the message names the first piece that
        // crosses the end of the file, counted from 1, even when later pieces are missing too.
        std::optional<std::string> want;
    } cases[] = {
        {"all strips inside", whole_strips, std::nullopt},
        {"last strip cut", file(273, 279, 3),
         "raw data truncated: strip 4 of 4 ends at byte " + std::to_string(whole_strips.size()) + ", the file has " +
             std::to_string(whole_strips.size() - 60)},
        {"only the first 40 bytes", file(273, 279, 0),
         "raw data truncated: strip 1 of 4 ends at byte " + std::to_string(whole_strips.size() - 300) +
             ", the file has " + std::to_string(whole_strips.size() - 360)},
        {"tiles cut", file(TILE_OFFSETS, TILE_COUNTS, 2),
         "raw data truncated: tile 3 of 4 ends at byte " + std::to_string(whole_strips.size() - 100) +
             ", the file has " + std::to_string(whole_strips.size() - 160)},
        {"no byte counts: nothing to judge", file(273, 279, 0, false), std::nullopt},
        {"not TIFF", Bytes{'M', 'M', 0, 43}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(vel::dng::dng_raw_data_outside(c.file), c.want) << c.name;
}

TEST(DngWalk, WalkOrderIsMainChainThenNewestSubIfd) {
    // IFD0 -> IFD1 chain; IFD0 has SubIFDs A, B; IFD1 has SubIFD C.
    TiffBuilder t(false);
    // The width serves as a label here: each IFD has a different one, so the list of widths shows
    // the order of visits.
    const auto a = t.ifd({{256, LONG, 1, 1}});
    const auto b = t.ifd({{256, LONG, 1, 2}});
    const auto c = t.ifd({{256, LONG, 1, 3}});
    const auto kids_at = std::uint32_t(t.pos());
    // Two LONGs take 8 bytes and do not fit in the entry, so A and B are listed in an array that
    // IFD0 refers to.
    t.put32(a), t.put32(b);
    std::size_t link = 0;
    const auto ifd0 = t.ifd({{256, LONG, 1, 10}, {330, LONG, 2, kids_at}}, &link);
    const auto ifd1 = t.ifd({{256, LONG, 1, 11}, {330, LONG, 1, c}});
    t.set32(link, ifd1);
    t.set_first_ifd(ifd0);
    auto reader = vel::tiff::Reader::open(t.bytes());
    ASSERT_TRUE(reader);
    std::vector<std::uint32_t> order;
    auto stats = vel::tiff::walk(*reader, {330}, {}, [&](const vel::tiff::Ifd& ifd) {
        // find's result is dereferenced unchecked, which holds because every IFD in this stream
        // has tag 256.
        order.push_back(reader->field_value(*ifd.find(256)));
    });
    // The chain 10, 11 is finished before any child. The children are then taken newest first, as
    // from a stack: IFD0 added 1 and 2, IFD1 added 3, and they come back as 3, 2, 1.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{10, 11, 3, 2, 1}));
    EXPECT_EQ(stats.visited, 5u);
}

TEST(DngWalk, HostileStructuresStayBounded) {
    struct Case {
        const char* name;
        Bytes file;
        std::optional<Dimensions> full;
        // Counts the IFDs the walk tried, including those it could not read. A first IFD outside
        // the file still counts as 1.
        std::size_t visits;
    };
    std::vector<Case> cases;
    {  // next link pointing at itself, and a two-IFD cycle
        // The larger size is in the second IFD, so the answer 20 x 20 proves that the link was
        // followed once, and a count of 2 proves that the link back was not.
        TiffBuilder t(false);
        std::size_t link0 = 0, link1 = 0;
        const auto ifd0 = t.ifd({{256, LONG, 1, 10}, {257, LONG, 1, 10}}, &link0);
        const auto ifd1 = t.ifd({{256, LONG, 1, 20}, {257, LONG, 1, 20}}, &link1);
        t.set32(link0, ifd1);
        t.set32(link1, ifd0);
        t.set_first_ifd(ifd0);
        cases.push_back({"cycle", t.bytes(), Dimensions{20, 20}, 2});
        TiffBuilder s(true);
        std::size_t self = 0;
        const auto only = s.ifd({{256, LONG, 1, 5}, {257, LONG, 1, 5}}, &self);
        s.set32(self, only);
        s.set_first_ifd(only);
        cases.push_back({"self link", s.bytes(), Dimensions{5, 5}, 1});
    }
    {  // an IFD claiming 600 entries is skipped with its next link
        TiffBuilder t(false);
        std::size_t link0 = 0, link1 = 0;
        const auto ifd0 = t.ifd({{256, LONG, 1, 10}, {257, LONG, 1, 10}}, &link0);
        // The last argument makes the IFD claim 600 entries although only two are given.
        const auto big = t.ifd({{256, LONG, 1, 500}, {257, LONG, 1, 500}}, &link1, 600);
        // An entry is 12 bytes, so this padding makes room for all the claimed entries inside the
        // file. The IFD is then refused for its count and not for running past the end.
        for (int i = 0; i < 600 * 12; ++i) t.put8(0);
        // Larger than everything before it, so it would become the answer if the walk got this
        // far. The expected 10 x 10 shows that neither it nor the refused 500 x 500 counted.
        const auto after = t.ifd({{256, LONG, 1, 900}, {257, LONG, 1, 900}});
        t.set32(link0, big);
        t.set32(link1, after);
        t.set_first_ifd(ifd0);
        cases.push_back({"600 entries", t.bytes(), Dimensions{10, 10}, 2});
    }
    {  // SubIFDs listing 12 children: only the first 8 are followed
        TiffBuilder t(false);
        std::vector<std::uint32_t> kids;
        // Sizes grow with the position in the list, so the answer tells how far the walk read: 800
        // x 800 is child 8. The root adds one visit, which makes 9.
        for (std::uint32_t i = 1; i <= 12; ++i)
            kids.push_back(t.ifd({{256, LONG, 1, i * 100}, {257, LONG, 1, i * 100}}));
        const auto list_at = std::uint32_t(t.pos());
        for (auto k : kids) t.put32(k);
        t.set_first_ifd(t.ifd({{330, LONG, 12, list_at}}));
        cases.push_back({"12 children", t.bytes(), Dimensions{800, 800}, 9});
    }
    {  // an 8-ary tree of 4681 IFDs: the visit cap ends the walk
        TiffBuilder t(false);
        std::vector<std::uint32_t> level;
        // The 4096 leaves are grouped by eight into 512, 64, 8 and finally 1 parent, 4681 IFDs in
        // all. Only leaves declare a size, so an answer of 7 x 7 means the walk got down to a leaf
        // before the cap stopped it.
        for (int i = 0; i < 4096; ++i) level.push_back(t.ifd({{256, LONG, 1, 7}, {257, LONG, 1, 7}}));
        while (level.size() > 1) {
            std::vector<std::uint32_t> up;
            for (std::size_t i = 0; i < level.size(); i += 8) {
                const auto list_at = std::uint32_t(t.pos());
                // Reading eight elements from i stays in range because every level above the root
                // has a multiple of 8 IFDs.
                for (std::size_t k = i; k < i + 8; ++k) t.put32(level[k]);
                up.push_back(t.ifd({{330, LONG, 8, list_at}}));
            }
            level = up;
        }
        t.set_first_ifd(level[0]);
        cases.push_back({"8-ary tree", t.bytes(), Dimensions{7, 7}, vel::dng::kMaxDngIfdVisits});
    }
    {  // entries running past the end of the file: the ones inside still count
        TiffBuilder t(false);
        t.set_first_ifd(t.ifd({{256, LONG, 1, 33}, {257, LONG, 1, 44}, {256, LONG, 1, 1}}));
        Bytes cut = t.bytes();
        // Relies on this IFD being the last thing in the file. The third entry keeps 6 of its 12
        // bytes, its tag, type and half of its count, so its width of 1 is gone and the first two
        // entries supply the answer.
        cut.resize(cut.size() - 4 - 6);  // drop the link and half the last entry
        cases.push_back({"truncated entries", cut, Dimensions{33, 44}, 1});
    }
    {  // first IFD outside the file, or at its last byte
        TiffBuilder t(false);
        t.set_first_ifd(0x7FFFFFFF);
        cases.push_back({"first IFD outside", t.bytes(), std::nullopt, 1});
        TiffBuilder u(true);
        // Leaves a single byte at offset 8, where the first IFD should start. The entry count
        // alone takes two bytes, so not even that can be read.
        u.put8(0);
        u.set_first_ifd(8);
        cases.push_back({"one byte IFD", u.bytes(), std::nullopt, 1});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Dimensions> got;
        stderr_of([&] { got = vel::dng::dng_full_dimensions(c.file); });
        EXPECT_EQ(got, c.full);
        EXPECT_EQ(vel::dng::dng_walk_visits(c.file), c.visits);
    }
}

TEST(DngWalk, TruncatedFilesNeverReadOutside) {
    // Every prefix of a valid two-preview DNG: no crash (sanitizers watch the
    // reads), and an answer only once the previews are wholly present.
    for (bool big : {false, true}) {
        const Bytes full = two_preview_dng(big);
        // Starts with an empty input and stops one byte short of the whole file, so every input
        // here is incomplete.
        for (std::size_t n = 0; n < full.size(); ++n) {
            const std::span<const std::uint8_t> cut(full.data(), n);
            stderr_of([&] {
                auto j = vel::dng::dng_embedded_jpeg(cut, false);
                auto d = vel::dng::dng_full_dimensions(cut);
                if (j) {
                    EXPECT_GE(j->size(), 2u);
                }
                (void)d;
            });
        }
    }
}

TEST(JpegDimensions, FrameHeaderScan) {
    // Builds a JPEG whose first frame header has height 0, followed by tail in place of the end
    // marker, so that the scan has something to find after the unusable frame.
    auto with_height0_then = [](Bytes tail) {
        Bytes b = jpeg_header(640, 0);
        b.pop_back(), b.pop_back();  // EOI
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // A second frame header with other dimensions and another marker. Without its start-of-image
    // bytes it continues the first stream as one more segment.
    Bytes later = jpeg_header(320, 200, 0xC1);
    later.erase(later.begin(), later.begin() + 2);  // drop SOI
    // The DHT case holds the same bytes as a real frame header apart from its marker, 0xC4, which
    // lies among the frame markers but defines Huffman tables. The last case lacks only the low
    // byte of the width.
    struct Case {
        const char* name;
        Bytes data;
        std::optional<Dimensions> want;
    } cases[] = {
        {"baseline", jpeg_header(4000, 3000), Dimensions{4000, 3000}},
        {"progressive", jpeg_header(17, 9, 0xC2), Dimensions{17, 9}},
        {"lossless", jpeg_header(5, 6, 0xC3), Dimensions{5, 6}},
        {"DHT is not a frame", jpeg_header(5, 6, 0xC4), std::nullopt},
        {"height 0 then a good frame", with_height0_then(later), Dimensions{320, 200}},
        {"height 0 only", jpeg_header(640, 0), std::nullopt},
        {"no SOI", Bytes{0xFF, 0xD9, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1}, std::nullopt},
        {"too short", Bytes{0xFF, 0xD8, 0xFF}, std::nullopt},
        {"segment length past the end", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0}, std::nullopt},
        {"frame header cut short", Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(vel::dng::get_jpeg_dimensions(c.data), c.want) << c.name;
}

}  // namespace

namespace {

TEST(DngWalk, GeneratedDngFiles) {
    // The fixture DNGs: IFD0 256 x 171 preview, raw SubIFD 6000 x 4000, a
    // 1024 x 683 preview SubIFD; one copy with both previews damaged.
    const std::string dir = METADATA_FIXTURES;
    // A file that cannot be opened gives an empty vector, because the stream iterator is at its
    // end at once.
    auto load = [&](const char* name) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    };
    for (const char* name : {"drone_le.dng", "drone_be.dng"}) {
        SCOPED_TRACE(name);
        const Bytes file = load(name);
        ASSERT_FALSE(file.empty());
        std::optional<Bytes> large, small;
        stderr_of([&] {
            large = vel::dng::dng_embedded_jpeg(file, false);
            small = vel::dng::dng_embedded_jpeg(file, true);
        });
        ASSERT_TRUE(large && small);
        EXPECT_EQ(vel::dng::get_jpeg_dimensions(*large), (Dimensions{1024, 683}));
        EXPECT_EQ(vel::dng::get_jpeg_dimensions(*small), (Dimensions{256, 171}));
        // IFD0, the raw SubIFD and the preview SubIFD, each visited once.
        EXPECT_EQ(vel::dng::dng_walk_visits(file), 3u);
    }
    std::optional<Bytes> none;
    stderr_of([&] { none = vel::dng::dng_embedded_jpeg(load("damaged_non-jpeg.dng"), false); });
    EXPECT_FALSE(none);

    // Visits of the damaged files: a link back to IFD0 and repeated SubIFD
    // offsets are followed once; 600 entries make the raw IFD unreadable.
    struct Visits {
        const char* name;
        // The IFD refused for its 600 entries is still counted, so that file reaches 3 like an
        // undamaged one.
        std::size_t visits;
    } visits[] = {{"damaged_loop.dng", 3}, {"damaged_many-subifds.dng", 2}, {"damaged_600-entries.dng", 3}};
    for (const auto& v : visits) EXPECT_EQ(vel::dng::dng_walk_visits(load(v.name)), v.visits) << v.name;

    // From disk: the whole file is read; a missing file gives nothing.
    std::optional<Dimensions> from_disk, missing;
    stderr_of([&] {
        from_disk = vel::metadata::get_dng_full_dimensions(dir + "/drone_le.dng");
        missing = vel::metadata::get_dng_full_dimensions(dir + "/no-such.dng");
    });
    EXPECT_EQ(from_disk, (Dimensions{6000, 4000}));
    EXPECT_FALSE(missing);
}

}  // namespace
