// The EXIF side of read_exif over hand-built blocks: containers, text forms,
// GPS coordinates, numbers and sizes; and damaged copies of the fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "geometry/metadata/file_bytes.h"
#include "geometry/metadata/read_exif.h"
#include "tiff_builder.h"

namespace {

namespace md = vel::metadata;
using vel::testing::TiffBuilder;
using vel::testing::TiffEntry;
using Bytes = std::vector<std::uint8_t>;

// TIFF field type codes. RATIONAL and SRATIONAL are pairs of 32-bit numbers, unsigned and signed,
// and so take 8 bytes per value.
constexpr std::uint16_t BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, SLONG = 9, SRATIONAL = 10;

// Values are laid out before the IFDs that point at them.
TiffEntry blob_entry(TiffBuilder& t, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                     const Bytes& data) {
    // TIFF stores a value of up to four bytes in the entry itself and anything longer elsewhere,
    // with its offset in the entry.
    if (data.size() <= 4) {
        std::uint32_t v = 0;
        // Inline values keep their byte sequence: write them through set32 later.
        Bytes padded = data;
        padded.resize(4);
        const auto at = t.pos();
        t.append(padded);
        const bool big = t.bytes()[0] == 'M';
        // Packs the bytes so that writing v in the stream's byte order puts them back in their
        // original sequence. For "AB" and two zero bytes, v is 0x41420000 in a big-endian stream
        // and 0x00004241 in a little-endian one.
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(padded[i]) << (big ? 24 - 8 * i : 8 * i);
        // Cuts the stream back to where it was, so an inline value leaves no bytes behind and does
        // not move later offsets.
        t.bytes().resize(at);
        if (type == SHORT) {  // the builder packs SHORTs itself
            // Each pair of bytes is decoded in the stream's own order, because the builder encodes
            // the two SHORTs separately. One combined 32-bit number would not fit its way of
            // writing them.
            const std::uint16_t first = big ? std::uint16_t(padded[0] << 8 | padded[1])
                                            : std::uint16_t(padded[0] | padded[1] << 8);
            const std::uint16_t second = big ? std::uint16_t(padded[2] << 8 | padded[3])
                                             : std::uint16_t(padded[2] | padded[3] << 8);
            return {tag, type, count, first, second};
        }
        return {tag, type, count, v};
    }
    // Taken before the append, so it is the offset of the first byte of the data.
    const auto at = std::uint32_t(t.pos());
    t.append(data);
    return {tag, type, count, at};
}

// The count is the length of s, and no terminating NUL is added. Text that should end in NUL, or
// contain one, has to be passed as a std::string with an explicit length, since a plain literal
// stops at the first NUL.
TiffEntry ascii(TiffBuilder& t, std::uint16_t tag, const std::string& s) {
    return blob_entry(t, tag, ASCII, std::uint32_t(s.size()), Bytes(s.begin(), s.end()));
}

TiffEntry rationals(TiffBuilder& t, std::uint16_t tag, std::vector<std::pair<std::uint32_t, std::uint32_t>> v,
                    std::uint16_t type = RATIONAL) {
    // Even a single pair takes 8 bytes, so the entry always holds an offset. For SRATIONAL the
    // same 32 bits are written and only the type code differs.
    const auto at = std::uint32_t(t.pos());
    for (auto [n, d] : v) t.put32(n), t.put32(d);
    return {tag, type, std::uint32_t(v.size()), at};
}

// A TIFF whose IFD0 holds `ifd0` plus pointers to an Exif and a GPS IFD.
Bytes exif_tiff(bool big, const std::function<std::vector<TiffEntry>(TiffBuilder&)>& ifd0,
                const std::function<std::vector<TiffEntry>(TiffBuilder&)>& exif,
                const std::function<std::vector<TiffEntry>(TiffBuilder&)>& gps) {
    TiffBuilder t(big);
    // The callbacks run before any IFD is written, so they can append the values their entries
    // point at. IFD0 is written last because it needs the offsets of the other two.
    auto e0 = ifd0(t);
    auto ee = exif(t);
    auto eg = gps(t);
    // An empty list leaves out the pointer entry as well, so the file has no such directory at
    // all, not an empty one.
    if (!ee.empty()) e0.push_back({0x8769, LONG, 1, t.ifd(ee)});
    if (!eg.empty()) e0.push_back({0x8825, LONG, 1, t.ifd(eg)});
    t.set_first_ifd(t.ifd(e0));
    return t.bytes();
}

// Stands for a directory with no entries of its own. For Exif and GPS that means the directory is
// absent.
auto none = [](TiffBuilder&) { return std::vector<TiffEntry>{}; };

// Returns the record as JSON, or a JSON null when the reader gives no record, so a test can tell
// the two apart with is_object().
nlohmann::ordered_json read(const Bytes& file, const std::string& name = "photo.tif") {
    auto d = md::read_exif_bytes(file, name, file.size());
    return d ? md::to_json(*d) : nlohmann::ordered_json(nullptr);
}

// Puts XMP properties as plain text after the end of the TIFF. No tag refers to them, so the
// reader can find them only by looking through the file's bytes.
Bytes with_text(Bytes b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

TEST(ExifBlock, TextForms) {
    struct Case {
        std::string model;  // ASCII bytes as stored
        nlohmann::json camera_model;
        std::string date;
        // The date changes form only when it starts with a full "YYYY:MM:DD HH:MM:SS": the date
        // colons become dashes, and fractions and time zone are cut off. "2024:5:17 14:03:27" has
        // a one-digit month and stays as stored, as does a blank date. Only a value with no text
        // at all gives null, whereas an empty model gives an empty string.
        nlohmann::json date_time_original;
    } cases[] = {
        {std::string("AV-3 Pro\0", 9), "AV-3 Pro", std::string("2024:05:17 14:03:27\0", 20), "2024-05-17 14:03:27"},
        {std::string("\"Quoted\"\0", 9), "Quoted", std::string("2024:05:17 14:03:27.5+02:00\0", 28), "2024-05-17 14:03:27"},
        // One text value ends at its first NUL; NUL padding makes no more strings.
        {std::string("A\0B\0", 4), "A", std::string("    :  :     :  :  \0", 20), "    :  :     :  :  "},
        {std::string("FC350") + std::string(27, '\0'), "FC350", std::string("2024:05:17 14:03:27") + std::string(13, '\0'),
         "2024-05-17 14:03:27"},
        {std::string("\0FC350\0", 7), "", std::string("2024:05:17\0\0 14:03:27\0", 22), "2024:05:17"},
        {std::string(8, '\0'), "", std::string("x\0\0\0y\0", 6), "x"},
        {std::string("\0", 1), "", std::string("yesterday\0", 10), "yesterday"},
        {std::string("Tab\there\0", 9), "Tab\\x09here", std::string("\0", 1), nullptr},
        {std::string("NoNul"), "NoNul", std::string("2024-05-17 14:03:27\0", 20), "2024-05-17 14:03:27"},
        {std::string("Ab\0", 3), "Ab", std::string("2024:5:17 14:03:27\0", 19), "2024:5:17 14:03:27"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // The byte order matters even for text: a value of up to four bytes, such as "Ab" with its
        // NUL, is packed into the entry as a number.
        for (bool big : {false, true}) {
            auto file = exif_tiff(
                big, [&](TiffBuilder& t) { return std::vector<TiffEntry>{ascii(t, 0x0110, c.model)}; },
                [&](TiffBuilder& t) { return std::vector<TiffEntry>{ascii(t, 0x9003, c.date)}; }, none);
            auto r = read(file);
            EXPECT_EQ(r["camera_model"], c.camera_model);
            EXPECT_EQ(r["date_time_original"], c.date_time_original);
        }
    }
    // Copyright alone holds two strings (photographer, editor), and keeps them.
    for (const auto& [stored, want] : std::vector<std::pair<std::string, std::string>>{
             {std::string("Alpha\0Beta\0\0\0", 13), "\"Alpha\", \"Beta\""},
             {std::string("Alpha\0\0Beta", 12), "\"Alpha\", \"\", \"Beta\""},
             {std::string(" \0Editor\0", 10), "\" \", \"Editor\""},
             {std::string("Alpha", 5), "\"Alpha\""}}) {
        auto file = exif_tiff(false, [&](TiffBuilder& t) { return std::vector<TiffEntry>{ascii(t, 0x8298, stored)}; },
                              none, none);
        // Reads the block directly to see what text() makes of the stored bytes. NULs at the end
        // add no strings, but an empty string between two others is kept: "Alpha", NUL, NUL,
        // "Beta" gives three.
        auto block = md::ExifBlock::from_file(file);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->text(*block->find(md::ExifDir::Primary, 0x8298)), want);
    }
    // A Model stored as numbers reads as its numbers.
    auto file = exif_tiff(false, [](TiffBuilder& t) {
        // 65 and 66 are the character codes of "AB", so the expected "65, 66" shows that the
        // stored type, and not the tag, decides how a value is printed.
        return std::vector<TiffEntry>{blob_entry(t, 0x0110, BYTE, 2, {65, 66})};
    }, none, none);
    EXPECT_EQ(read(file)["camera_model"], "65, 66");
}

TEST(ExifBlock, GpsCoordinates) {
    using R = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    struct Case {
        const char* name;
        std::function<std::vector<TiffEntry>(TiffBuilder&)> gps;
        // Degrees and a sign: -1 for south, 1 for north, empty when the reference is absent or
        // unknown. 33 degrees, 51 minutes and 24.6 seconds give 33 + 51/60 + 24.6/3600, about
        // 33.8568. The sum is compared for equality, and adding floating-point parts in another
        // order can change the last bit. A coordinate of 0 gets sign 1 even with reference S.
        std::optional<md::GpsCoordinate> want;
    } cases[] = {
        {"south", [](TiffBuilder& t) { return std::vector<TiffEntry>{ascii(t, 1, std::string("S\0", 2)), rationals(t, 2, R{{33, 1}, {51, 1}, {246, 10}})}; },
         md::GpsCoordinate{24.6 / 3600 + (33 + 51.0 / 60), -1}},
        {"north", [](TiffBuilder& t) { return std::vector<TiffEntry>{ascii(t, 1, std::string("N\0", 2)), rationals(t, 2, R{{47, 1}, {30, 1}, {0, 1}})}; },
         md::GpsCoordinate{47.5, 1}},
        {"no reference", [](TiffBuilder& t) { return std::vector<TiffEntry>{rationals(t, 2, R{{47, 1}, {30, 1}, {0, 1}})}; },
         md::GpsCoordinate{47.5, std::nullopt}},
        {"unknown reference", [](TiffBuilder& t) { return std::vector<TiffEntry>{ascii(t, 1, std::string("X\0", 2)), rationals(t, 2, R{{47, 1}, {30, 1}, {0, 1}})}; },
         md::GpsCoordinate{47.5, std::nullopt}},
        {"zero carries north", [](TiffBuilder& t) { return std::vector<TiffEntry>{ascii(t, 1, std::string("S\0", 2)), rationals(t, 2, R{{0, 1}, {0, 1}, {0, 1}})}; },
         md::GpsCoordinate{0, 1}},
        {"two components", [](TiffBuilder& t) { return std::vector<TiffEntry>{rationals(t, 2, R{{47, 1}, {30, 1}})}; }, std::nullopt},
        {"signed rationals", [](TiffBuilder& t) { return std::vector<TiffEntry>{rationals(t, 2, R{{47, 1}, {30, 1}, {0, 1}}, SRATIONAL)}; }, std::nullopt},
        {"zero denominator", [](TiffBuilder& t) { return std::vector<TiffEntry>{rationals(t, 2, R{{47, 0}, {30, 1}, {0, 1}})}; }, std::nullopt},
        {"values outside the block", [](TiffBuilder&) { return std::vector<TiffEntry>{{2, RATIONAL, 3, 0xFFFFFF00}}; }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = exif_tiff(true, [](TiffBuilder& t) { return std::vector<TiffEntry>{ascii(t, 0x0110, "M")}; }, none, c.gps);
        auto block = md::ExifBlock::from_file(file);
        ASSERT_TRUE(block);
        // Tag 2 is the GPS latitude and tag 1 its reference. The two letters are the references
        // for the negative and the positive direction.
        EXPECT_EQ(md::exif_gps_coordinate(*block, 2, 1, 'S', 'N'), c.want);
    }
}

TEST(ExifBlock, SubIfdPointerTypes) {
    const struct Case {
        const char* name;
        std::uint16_t type;
        // With no value here, the entry holds the correct offset. The SRATIONAL case is thus
        // refused for its type alone, and the negative, zero and too-large SLONG cases for their
        // value.
        std::optional<std::int32_t> value;  // the pointer as stored; nothing: the real offset
        bool followed;
    } cases[] = {
        {"LONG", LONG, std::nullopt, true},
        {"SLONG, positive", SLONG, std::nullopt, true},
        {"SLONG, negative", SLONG, -8, false},
        {"SLONG, past the end", SLONG, 0x7FFFFFF0, false},
        {"SLONG, zero", SLONG, 0, false},
        {"SRATIONAL", SRATIONAL, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool big : {false, true}) {
            TiffBuilder t(big);
            auto gps = std::vector<TiffEntry>{ascii(t, 1, std::string("N\0", 2)),
                                              rationals(t, 2, {{47, 1}, {30, 1}, {0, 1}})};
            auto exif = std::vector<TiffEntry>{ascii(t, 0x9003, std::string("2024:05:17 14:03:27\0", 20))};
            // Both directories are written before IFD0, so their real offsets are known when the
            // pointers are built.
            const std::uint32_t gps_at = t.ifd(gps), exif_at = t.ifd(exif);
            // Converting to unsigned keeps the bit pattern: -8 is stored as 0xFFFFFFF8, which an
            // SLONG reader gets back as -8.
            auto stored = [&](std::uint32_t at) { return c.value ? std::uint32_t(*c.value) : at; };
            t.set_first_ifd(t.ifd({ascii(t, 0x0110, "M"), {0x8769, c.type, 1, stored(exif_at)},
                                   {0x8825, c.type, 1, stored(gps_at)}}));
            auto block = md::ExifBlock::from_file(t.bytes());
            ASSERT_TRUE(block);
            // A directory counts as followed when a tag that exists only inside it can be found.
            // Both pointers get the same type and are expected to behave alike.
            EXPECT_EQ(block->find(md::ExifDir::Gps, 2) != nullptr, c.followed);
            EXPECT_EQ(block->find(md::ExifDir::Exif, 0x9003) != nullptr, c.followed);
        }
    }
}

TEST(ExifBlock, NumbersAndSizes) {
    struct Case {
        const char* name;
        std::function<std::vector<TiffEntry>(TiffBuilder&)> ifd0, exif, gps;
        std::string xmp;
        const char* key;
        // Ratings are rounded and then kept within 0 to 5: 4.5 gives 5, -2 gives 0, 7 gives 5, and
        // NaN gives 0. For altitude, a rational of 0/0 gives null although the drone's own value
        // is there, while an entry of another type makes way for the drone's. The reference byte 1
        // does not turn 123.4 negative.
        nlohmann::json want;
    } cases[] = {
        {"focal length", none, [](TiffBuilder& t) { return std::vector<TiffEntry>{rationals(t, 0x920A, {{45, 10}})}; }, none, "", "focal_length", 4.5},
        {"focal length 0/0", none, [](TiffBuilder& t) { return std::vector<TiffEntry>{rationals(t, 0x920A, {{0, 0}})}; }, none, "", "focal_length", nullptr},
        {"focal length 0", none, [](TiffBuilder& t) { return std::vector<TiffEntry>{rationals(t, 0x920A, {{0, 1}})}; }, none, "", "focal_length", nullptr},
        {"altitude ref not applied", none, none, [](TiffBuilder& t) { return std::vector<TiffEntry>{{5, BYTE, 1, 1}, rationals(t, 6, {{1234, 10}})}; }, "", "altitude_absolute", 123.4},
        {"altitude 0/0 is null", none, none, [](TiffBuilder& t) { return std::vector<TiffEntry>{rationals(t, 6, {{0, 0}})}; },
         R"(drone-dji:AbsoluteAltitude="99")", "altitude_absolute", nullptr},
        {"altitude not rational: the drone's", none, none, [](TiffBuilder&) { return std::vector<TiffEntry>{{6, SHORT, 1, 100}}; },
         R"(drone-dji:AbsoluteAltitude="+99.5")", "altitude_absolute", 99.5},
        {"pixel size tag wins", [](TiffBuilder&) { return std::vector<TiffEntry>{{256, SHORT, 1, 10}}; },
         [](TiffBuilder&) { return std::vector<TiffEntry>{{0xA002, LONG, 1, 4000}}; }, none, "", "image_width", 4000},
        {"image width as fallback", [](TiffBuilder&) { return std::vector<TiffEntry>{{256, SHORT, 1, 10}}; },
         [](TiffBuilder&) { return std::vector<TiffEntry>{{0xA002, BYTE, 1, 40}}; }, none, "", "image_width", 10},
        {"a declared 0 counts as absent", [](TiffBuilder&) { return std::vector<TiffEntry>{{256, SHORT, 1, 10}}; },
         [](TiffBuilder&) { return std::vector<TiffEntry>{{0xA002, LONG, 1, 0}}; }, none, "", "image_width", 10},
        {"0 everywhere in a TIFF stays null", [](TiffBuilder&) { return std::vector<TiffEntry>{{257, LONG, 1, 0}}; },
         [](TiffBuilder&) { return std::vector<TiffEntry>{{0xA003, SHORT, 1, 0}}; }, none, "", "image_height", nullptr},
        {"no size in a TIFF stays null", none, none, none, "", "image_height", nullptr},
        {"rating 4.5", none, none, none, R"(xmp:Rating="4.5")", "xmp_rating", 5},
        {"rating -2", none, none, none, R"(xmp:Rating="-2")", "xmp_rating", 0},
        {"rating 7", none, none, none, R"(xmp:Rating="7")", "xmp_rating", 5},
        {"rating NaN", none, none, none, R"(xmp:Rating="NaN")", "xmp_rating", 0},
        {"infinite gimbal value is null", none, none, none, R"(drone-dji:GimbalYawDegree="-inf")", "gimbal_yaw", nullptr},
        {"crop values need HasCrop", none, none, none, R"(crs:HasCrop="1" crs:CropLeft="0.2")", "crop_left", nullptr},
        {"crop values with HasCrop", none, none, none, R"(crs:HasCrop="True" crs:CropLeft="0.2")", "crop_left", 0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ifd0 = [&](TiffBuilder& t) {
            auto e = c.ifd0(t);
            // Gives IFD0 at least one entry, even in cases that define none. Tag 0x0110 is higher
            // than the size tags 256 and 257, so the entries stay in ascending order.
            e.push_back(ascii(t, 0x0110, "M"));
            return e;
        };
        auto r = read(with_text(exif_tiff(false, ifd0, c.exif, c.gps), c.xmp));
        // Has to come before the lookup: on a JSON null, operator[] with a key turns it into an
        // object holding a null, and a case that expects null would pass with no record at all.
        ASSERT_TRUE(r.is_object());
        EXPECT_EQ(r[c.key], c.want);
    }
}

TEST(ExifBlock, OwnCropRules) {
    // A complete crop that meets every rule, with the angle exactly at the accepted limit of -45.
    // The broken variants below are made from it by changing one property at a time.
    const std::string valid = R"(velmorant:CropCX="3000" velmorant:CropCY="2000" velmorant:CropW="4800" )"
                              R"(velmorant:CropH="3200" velmorant:CropAngleDeg="-45" )"
                              R"(velmorant:OriginalWidth="6000.4" velmorant:OriginalHeight="3999.5")";
    auto file = [](const std::string& xmp) {
        return with_text(exif_tiff(false, [](TiffBuilder& t) {
            return std::vector<TiffEntry>{ascii(t, 0x0110, "M"), {256, SHORT, 1, 100}, {257, SHORT, 1, 50}};
        }, none, none), R"(crs:HasCrop="true" crs:CropTop="0.3" )" + xmp);
    };
    auto r = read(file(valid));
    // The image size comes from the crop's original size, rounded: 6000.4 becomes 6000 and 3999.5
    // becomes 4000. The 100 x 50 in the TIFF tags is passed over.
    EXPECT_EQ(r["image_width"], 6000);
    EXPECT_EQ(r["image_height"], 4000);
    // A valid crop of this kind replaces the crs one, so HasCrop="true" and CropTop="0.3" in the
    // same file are not reported.
    EXPECT_EQ(r["has_crop"], false);
    EXPECT_EQ(r["crop_top"], nullptr);
    // Comparing the dumped text also fixes the order of the keys, which ordered_json keeps as
    // inserted, and shows that the original size is stored here unrounded.
    EXPECT_EQ(r["source_crop"].dump(),
              R"({"cx":3000.0,"cy":2000.0,"w":4800.0,"h":3200.0,"angle_deg":-45.0,"orig_w":6000.4,"orig_h":3999.5})");

    // Each pair breaks one rule: a width of 15 is too small, 6001 exceeds the original 6000.4,
    // -45.5 passes the angle limit, a centre may be neither negative nor infinite, and no property
    // may be missing.
    struct Case {
        const char* from;
        const char* to;
    } broken[] = {
        {R"(CropW="4800")", R"(CropW="15")"},
        {R"(CropW="4800")", R"(CropW="6001")"},
        {R"(CropAngleDeg="-45")", R"(CropAngleDeg="-45.5")"},
        {R"(CropCX="3000")", R"(CropCX="-1")"},
        {R"(CropCY="2000")", R"(CropCY="inf")"},
        {R"(velmorant:OriginalHeight="3999.5")", ""},
    };
    for (const auto& b : broken) {
        std::string xmp = valid;
        // The text in from must occur in valid exactly as written; otherwise find returns npos and
        // replace throws std::out_of_range.
        xmp.replace(xmp.find(b.from), std::strlen(b.from), b.to);
        auto r2 = read(file(xmp));
        // One bad property discards the whole crop. The record then falls back to the other
        // sources: the width of 100 from tag 256 and the crop top of 0.3 from the crs properties.
        EXPECT_EQ(r2["source_crop"], nullptr) << xmp;
        EXPECT_EQ(r2["image_width"], 100) << xmp;
        EXPECT_EQ(r2["crop_top"], 0.3) << xmp;
    }
}

TEST(ExifBlock, Containers) {
    const Bytes tiff = exif_tiff(true, [](TiffBuilder& t) { return std::vector<TiffEntry>{ascii(t, 0x0110, "Cam")}; }, none, none);
    // Wraps a TIFF in a JPEG APP1 segment. The big-endian length counts its own two bytes and the
    // six of "Exif" with two NULs, hence body size + 8, but not the two marker bytes. It has 16
    // bits, so the body must stay below 64 KiB.
    auto app1 = [&](const Bytes& body) {
        Bytes seg = {0xFF, 0xE1, std::uint8_t((body.size() + 8) >> 8), std::uint8_t(body.size() + 8), 'E', 'x', 'i', 'f', 0, 0};
        seg.insert(seg.end(), body.begin(), body.end());
        return seg;
    };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // JPEG allows extra 0xFF bytes ahead of a marker, so a reader must skip them and not take them
    // for a segment. The length 4 in app0 covers the length field itself and the two bytes "JF".
    const Bytes soi = {0xFF, 0xD8}, app0 = {0xFF, 0xE0, 0, 4, 'J', 'F'}, fill = {0xFF, 0xFF};
    const Bytes sos = {0xFF, 0xDA, 0, 2}, eoi = {0xFF, 0xD9};
    auto png_chunk = [](const char* type, const Bytes& data) {
        // A PNG chunk length is big-endian and counts only the data, not the type or the CRC.
        Bytes c = {std::uint8_t(data.size() >> 24), std::uint8_t(data.size() >> 16),
                   std::uint8_t(data.size() >> 8), std::uint8_t(data.size())};
        for (int i = 0; i < 4; ++i) c.push_back(std::uint8_t(type[i]));
        for (auto b : data) c.push_back(b);
        for (int i = 0; i < 4; ++i) c.push_back(0);  // CRC is not checked
        return c;
    };
    const Bytes png_sig = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes cut_chunk = png_chunk("eXIf", tiff);
    // Removes the four CRC bytes and the last six data bytes, so the chunk declares more data than
    // the file holds.
    cut_chunk.resize(cut_chunk.size() - 10);
    struct Case {
        const char* name;
        Bytes file;
        // EXIF counts only ahead of the image data in a JPEG and ahead of IEND in a PNG. An APP1
        // segment also needs the "Exif" signature, since XMP uses the same marker.
        bool found;
    } cases[] = {
        {"JPEG: APP0, fill bytes, APP1", cat({soi, app0, fill, app1(tiff), sos, eoi}), true},
        {"JPEG: EXIF after the scan", cat({soi, app0, sos, app1(tiff), eoi}), false},
        {"JPEG: XMP APP1 only", cat({soi, {0xFF, 0xE1, 0, 6, 'h', 't', 't', 'p'}, sos}), false},
        {"JPEG: segment longer than the file", cat({soi, {0xFF, 0xE1, 0xFF, 0xF0, 'E', 'x', 'i', 'f', 0, 0}, tiff}), false},
        {"JPEG: APP1 with a bad TIFF header", cat({soi, app1({'I', 'I', 43, 0, 8, 0, 0, 0})}), false},
        {"PNG: eXIf chunk", cat({png_sig, png_chunk("IHDR", Bytes(13)), png_chunk("eXIf", tiff), png_chunk("IEND", {})}), true},
        {"PNG: eXIf after IEND", cat({png_sig, png_chunk("IEND", {}), png_chunk("eXIf", tiff)}), false},
        {"PNG: cut inside the chunk", cat({png_sig, cut_chunk}), false},
        {"TIFF", tiff, true},
        {"GIF", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        // PNG and TIFF files are read under a .jpg name too and still have to be found, so the
        // container is recognised from its first bytes and not from the extension.
        auto r = read(c.file, "photo.jpg");
        EXPECT_EQ(r.is_object(), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(r["camera_model"], "Cam") << c.name;
        }
    }
}

TEST(ExifBlock, DamagedFixturesNeverCrash) {
    // Every prefix and many single-byte corruptions of real fixture files:
    // each read answers (null or a record) and stays inside the bytes, as the
    // sanitizer build checks.
    std::mt19937 rng(99);
    for (const char* name : {"drone_signed.jpg", "drone_le.dng", "drone_be.dng", "drone.png", "drone.tif"}) {
        auto file = md::read_file_bytes(std::string(METADATA_FIXTURES) + "/" + name);
        ASSERT_TRUE(file) << name;
        const Bytes whole(file->bytes().begin(), file->bytes().end());
        // Only the DNG fixtures keep their extension; the PNG and TIFF ones are read under a .jpg
        // name.
        const std::string path = std::string("x.") + (std::strstr(name, ".dng") ? "dng" : "jpg");
        ::testing::internal::CaptureStderr();
        // Takes prefixes of 0, 7, 14 and so on bytes, each in a vector of its own whose end is the
        // end of the cut data.
        for (std::size_t n = 0; n < whole.size(); n += 7) {
            const Bytes cut(whole.begin(), whole.begin() + n);
            (void)md::read_exif_bytes(cut, path, n);
        }
        for (int i = 0; i < 1500; ++i) {
            // Each round starts from a fresh copy, so damage does not add up: at most two bytes
            // differ from the fixture, or fewer if both writes hit the same place or a new byte
            // equals the old one.
            Bytes bad = whole;
            bad[rng() % bad.size()] = std::uint8_t(rng());
            bad[rng() % bad.size()] = std::uint8_t(rng());
            (void)md::read_exif_bytes(bad, path, bad.size());
        }
        ::testing::internal::GetCapturedStderr();
    }
}

}  // namespace
