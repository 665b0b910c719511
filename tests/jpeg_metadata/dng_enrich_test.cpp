/*
 * Runs EXIF and XMP from DNG files into freshly encoded JPEGs and checks the outcome twice: with
 * ExifTool as an outside judge, and with the project's own readers. The fixture tests all go
 * through enrich_dng_temp_jpeg, whose result holds the JPEG bytes plus one flag each for EXIF and
 * XMP, so each part can succeed or fail alone. They cover a full transfer, inputs that lose one or
 * both parts, and randomly damaged DNGs. The last test feeds the EXIF writer and the byte-order
 * conversion by hand, without any files.
 */
#include "metadata/dng_enrich.h"

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "json/document.h"
#include "metadata/preserved_metadata.h"
#include "test_support.h"

namespace vel::metadata {
namespace {

using namespace vel::testing;
namespace fs = std::filesystem;

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

class DngEnrichTest : public FixtureSuite {
protected:
    // ExifTool's view of one group, binary values included, file name left out.
    static nlohmann::json group(const fs::path& file, const std::string& g) {
        // -G1 puts the group in front of each key, as in "IFD0:Make", -n gives raw numbers instead
        // of formatted text, and -a and -u keep duplicate and unknown tags in the comparison.
        const std::string out = run_ok("exiftool -j -n -b -G1 -a -u -" + g + ":all " + quote(file));
        auto j = nlohmann::json::parse(out, nullptr, false);
        // Parsing is asked not to throw, so bad output arrives as a discarded value. It becomes an
        // empty object, as does a group without tags, which means two failed reads would compare
        // equal.
        if (j.is_discarded() || !j.is_array() || j.empty()) return nlohmann::json::object();
        j[0].erase("SourceFile");
        return j[0];
    }
};

// Both byte orders: the made JPEG carries IFD0's seven tags only, the Exif IFD
// without MakerNote and the Interop pointer, the GPS IFD, all big-endian, and
// the DNG's XMP packet.
TEST_F(DngEnrichTest, CarriesTheSelectedExifAndTheXmp) {
    for (const char* name : {"dng_ii.dng", "dng_mm.dng"}) {
        SCOPED_TRACE(name);
        const fs::path dng = at(name);
        const auto r = enrich_dng_temp_jpeg(read_file(dng), encode_output(32, 24));
        EXPECT_TRUE(r.exif_added);
        EXPECT_TRUE(r.xmp_added);
        const fs::path out = at(std::string(name) + ".jpg");
        write_file(out, r.jpeg);

        // Expected for dng_ii.dng as well: the EXIF is written big-endian whatever the byte order
        // of the DNG.
        EXPECT_EQ(run_ok("exiftool -s3 -ExifByteOrder " + quote(out)), "Big-endian (Motorola, MM)\n");
        const auto ifd0 = group(out, "IFD0");
        std::vector<std::string> keys;
        for (const auto& [k, v] : ifd0.items()) keys.push_back(k);
        // The JSON object keeps its keys sorted, so this list is alphabetical and not in tag
        // order. An extra IFD0 tag fails the test just as a missing one does.
        EXPECT_EQ(keys, (std::vector<std::string>{"IFD0:Artist", "IFD0:Copyright", "IFD0:Make", "IFD0:Model",
                                                  "IFD0:ModifyDate", "IFD0:Orientation", "IFD0:Software"}));
        // Not const on purpose: looking up a key the DNG lacks then yields null and a failed
        // comparison, where a const object would give undefined behaviour.
        auto dng_ifd0 = group(dng, "IFD0");
        for (const auto& k : keys) EXPECT_EQ(ifd0[k], dng_ifd0[k]) << k;

        EXPECT_EQ(group(out, "ExifIFD"), group(dng, "ExifIFD"));
        EXPECT_EQ(group(out, "GPS"), group(dng, "GPS"));
        EXPECT_EQ(group(out, "InteropIFD"), nlohmann::json::object());
        EXPECT_EQ(group(out, "XMP-drone-dji"), group(dng, "XMP-drone-dji"));
        // The size is pinned because the equality above would also hold if both groups came back
        // empty.
        EXPECT_EQ(group(out, "XMP-drone-dji").size(), 4u);
        const std::string dump = run_ok("exiftool -v2 " + quote(out));
        EXPECT_EQ(count(dump, "MakerNote"), 0u);
        // Structure is sound; the only complaints are the tags left out by
        // design and the packet taken without its xpacket lines.
        const std::string validate = run_ok("exiftool -validate -warning -a -s3 " + quote(out));
        std::istringstream lines(validate);
        std::string line;
        // Dropped unchecked; each later line must be one of the two accepted complaints.
        std::getline(lines, line);  // the summary
        while (std::getline(lines, line))
            EXPECT_TRUE(line.rfind("Missing required JPEG ", 0) == 0 || line == "[minor] XMP is missing xpacket wrapper")
                << line;

        // Read back through the JPEG container: the same fields as from the DNG.
        const auto from_dng = read_carried_exif(read_file(dng));
        const auto from_jpeg = read_carried_exif(r.jpeg);
        // Must stop the test here, since the comparisons below dereference both results.
        ASSERT_TRUE(from_dng.ok() && from_jpeg.ok());
        // Takes both lists by value so they can be sorted by tag: field order may differ, but
        // type, count and value bytes may not.
        auto same = [](std::vector<TiffFieldBE> a, std::vector<TiffFieldBE> b) {
            auto key = [](const TiffFieldBE& f) { return f.tag; };
            std::sort(a.begin(), a.end(), [&](auto& x, auto& y) { return key(x) < key(y); });
            std::sort(b.begin(), b.end(), [&](auto& x, auto& y) { return key(x) < key(y); });
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (a[i].tag != b[i].tag || a[i].type != b[i].type || a[i].count != b[i].count || a[i].value != b[i].value)
                    return false;
            return true;
        };
        EXPECT_TRUE(same(from_dng->ifd0, from_jpeg->ifd0));
        EXPECT_TRUE(same(from_dng->exif, from_jpeg->exif));
        EXPECT_TRUE(same(from_dng->gps, from_jpeg->gps));
    }
}

TEST_F(DngEnrichTest, PartsThatCannotBeCarriedAreLeftOut) {
    const fs::path converted = at("converter.jpg");
    write_file(converted, encode_output(32, 24));
    // Gives this JPEG an EXIF block of its own before enrichment, with a Model that differs from
    // the DNG's TM-1 so the final read shows which one survived.
    run_ok("exiftool -q -overwrite_original -Model=Converter " + quote(converted));
    const Bytes with_exif = read_file(converted);
    const Bytes plain = encode_output(32, 24);
    // With its tags the packet is 70023 bytes, while a JPEG segment holds at most 65533 after its
    // two length bytes.
    std::string big_xmp = "<x:xmpmeta>" + std::string(70000, ' ') + "</x:xmpmeta>";

    struct Case {
        const char* name;
        Bytes dng;
        Bytes jpeg;
        bool exif, xmp;
        const char* model;  // Model ExifTool reads from the result
    } cases[] = {
        {"converter wrote EXIF already", read_file(at("dng_ii.dng")), with_exif, false, true, "Converter"},
        {"only a MakerNote", read_file(at("dng_makernote_only.dng")), plain, false, true, ""},
        {"unclosed XMP", read_file(at("dng_unclosed_xmp.dng")), plain, true, false, "TM-1"},
        {"malformed Exif entry", read_file(at("dng_bad_entry.dng")), plain, false, true, ""},
        {"XMP too large for a segment", to_bytes(big_xmp), plain, false, false, ""},
        {"not a DNG", to_bytes("no metadata here"), plain, false, false, ""},
        {"not a JPEG", read_file(at("dng_ii.dng")), to_bytes("GIF89a"), false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = enrich_dng_temp_jpeg(c.dng, c.jpeg);
        EXPECT_EQ(r.exif_added, c.exif);
        EXPECT_EQ(r.xmp_added, c.xmp);
        // When neither part was added, the input must come back byte for byte, even if it is no
        // JPEG at all, and there is nothing to read back.
        if (!r.exif_added && !r.xmp_added) {
            EXPECT_EQ(r.jpeg, c.jpeg);
            continue;
        }
        const fs::path out = at("case.jpg");
        write_file(out, r.jpeg);
        // ExifTool ends a printed value with a newline but prints nothing for an absent tag, so
        // the newline is expected only together with a model.
        EXPECT_EQ(run_ok("exiftool -s3 -Model " + quote(out)), c.model[0] ? std::string(c.model) + "\n" : "");
        const PreservedMetadata m = extract_metadata(r.jpeg);
        EXPECT_EQ(m.xmp.has_value(), c.xmp);
        // The XMP stands right behind the EXIF segment when there is one.
        const auto segs = *parse_jpeg_segments(r.jpeg);
        for (std::size_t i = 0; i < segs.size(); ++i) {
            if (!is_xmp_segment(segs[i])) continue;
            // An XMP segment at index 0 has no predecessor to look at and is right only when there
            // is no EXIF. At any other index the segment before it must be the EXIF one.
            EXPECT_TRUE(i == 0 ? !m.exif : is_exif_segment(segs[i - 1])) << i;
        }
    }
}

// Damaged DNGs (flipped bytes, cut files): the strict read answers or fails,
// and an enrichment that adds EXIF writes a structure that reads back whole.
TEST_F(DngEnrichTest, DamagedDngsNeverBreakTheJpeg) {
    const Bytes jpeg = encode_output(16, 16);
    for (const char* name : {"dng_ii.dng", "dng_mm.dng"}) {
        const Bytes base = read_file(at(name));
        // A fixed seed, restarted for each DNG, makes the damage repeatable, so the round number
        // in a failure message is enough to find the input again.
        std::uint32_t state = 777;
        auto next = [&] {
            state = state * 1103515245u + 12345u;
            // The low bits of such a generator repeat after short periods, so they are shifted
            // away before the modulo.
            return state >> 8;
        };
        int added = 0;
        for (int round = 0; round < 2000; ++round) {
            Bytes b = base;
            const int flips = 1 + static_cast<int>(next() % 3);
            // One to three bytes are overwritten; a position can come up twice and a new byte can
            // equal the old one, so some rounds change less.
            for (int i = 0; i < flips; ++i) b[next() % b.size()] = static_cast<std::uint8_t>(next());
            // Every fourth round also cuts the file, to a length from zero up to one byte short of
            // full.
            if (round % 4 == 0) b.resize(next() % b.size());
            const auto r = enrich_dng_temp_jpeg(b, jpeg);
            if (!r.exif_added) continue;
            ++added;
            const PreservedMetadata m = extract_metadata(r.jpeg);
            ASSERT_TRUE(m.exif.has_value()) << round;
            EXPECT_TRUE(read_carried_exif(r.jpeg).ok()) << round;
        }
        EXPECT_GT(added, 100) << name;  // the damage does not simply reject everything
    }
}

TEST(ExifWriter, RefusesMalformedFields) {
    // Count 4 includes the closing zero byte. It is appended to a std::string because a literal
    // with an embedded zero would end at "ABC".
    const TiffFieldBE make{271, 2, 4, to_bytes(std::string("ABC") + '\0')};
    struct Case {
        const char* name;
        std::vector<TiffFieldBE> ifd0, exif;
        bool ok;
    } cases[] = {
        {"valid", {make}, {{33434, 5, 1, Bytes(8, 1)}}, true},
        {"unknown type", {make}, {{33434, 14, 1, Bytes(4, 1)}}, false},
        {"size not matching count", {make}, {{33434, 5, 2, Bytes(8, 1)}}, false},
        {"tag twice", {make, make}, {}, false},
        {"pointer among IFD0 fields", {make, {kTagGpsIfd, 4, 1, Bytes(4, 0)}}, {}, false},
    };
    for (const auto& c : cases) {
        auto r = write_exif_big_endian(c.ifd0, c.exif, {});
        EXPECT_EQ(r.ok(), c.ok) << c.name;
    }
    // Little-endian values come out swapped per element; rationals per half.
    struct Swap {
        std::uint16_t type;
        std::uint32_t count;
        Bytes in, out;
    } swaps[] = {
        {3, 2, {1, 2, 3, 4}, {2, 1, 4, 3}},
        {5, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}},
        {12, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}},
        {7, 3, {1, 2, 3}, {1, 2, 3}},
    };
    // The final true marks the input as little-endian. Type 3 with count 2 swaps inside each pair,
    // while type 12 reverses all 8 bytes as one element and type 7 stays as it is.
    for (const auto& s : swaps) EXPECT_EQ(*value_to_big_endian(s.type, s.count, s.in, true), s.out) << s.type;
}

}  // namespace
}  // namespace vel::metadata
