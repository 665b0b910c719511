/*
 * Checks how a crop and a rating are written into an XMP block, mostly by comparing whole packets
 * as text. The cases feed in RDF bodies wrapped by block(), and the expected result wraps its own
 * body the same way, so any stray change outside the amended part shows up too. New descriptions
 * are expected at the end of the RDF content, after earlier values of the same kind have been
 * removed. Two tests also pass the result through xmllint and ExifTool, after dropping the
 * identifier that precedes the packet.
 */
#include "metadata/xmp_amend.h"

#include <gtest/gtest.h>

#include "metadata/preserved_metadata.h"
#include "test_support.h"

namespace vel::metadata {
namespace {

using namespace vel::testing;
namespace fs = std::filesystem;

// The terminating zero is appended as a char, since a string literal "\0" would add nothing.
// Packets written to .xmp files must lose this prefix first, as it isn't XML.
const std::string kId = std::string(kXmpNs) + '\0';
const std::string kNs = std::string(kOwnNs);
const std::string kRdfOpen = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"" + std::string(kRdfNs) + "\">";
const std::string kRdfEnd = "</rdf:RDF></x:xmpmeta>";

// An XMP block around the given RDF content.
Bytes block(const std::string& rdf_body) { return to_bytes(kId + kRdfOpen + rdf_body + kRdfEnd); }

std::string text(const Bytes& b) { return to_string(b); }

// The search resumes one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa".
std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// The values have more decimals than are written, so the expected text also shows the rounding:
// 987.654 becomes 987.65 and -3.14159 becomes -3.1416.
const scene::ExportCrop kCrop{1234.5, 987.654, 800, 600, -3.14159};
const std::string kCropDescription =
    "<rdf:Description rdf:about=\"\" xmlns:velmorant=\"" + kNs +
    "\" velmorant:CropCX=\"1234.50\" velmorant:CropCY=\"987.65\" velmorant:CropW=\"800.00\" "
    "velmorant:CropH=\"600.00\" velmorant:CropAngleDeg=\"-3.1416\" velmorant:OriginalWidth=\"4000\" "
    "velmorant:OriginalHeight=\"3000\"/>";

TEST(XmpAmend, NumberForms) {
    struct Fixed {
        double v;
        int decimals;
        const char* text;
    } fixed[] = {
        {1234.5, 2, "1234.50"}, {987.654, 2, "987.65"}, {-3.14159, 4, "-3.1416"}, {6000, 2, "6000.00"},
        // Rounded from the exact binary value, which lies just below the half
        // (scaling by 100 first would round these up).
        {2.675, 2, "2.67"}, {0.015, 2, "0.01"}, {0.00035, 4, "0.0003"}, {-0.5, 2, "-0.50"}, {1e20, 2, "100000000000000000000.00"},
    };
    for (const auto& c : fixed) EXPECT_EQ(format_fixed(c.v, c.decimals), c.text) << c.v;
    // Here the fewest digits that identify the double are expected, without an exponent even for
    // very large or small values: 1e-7 is spelled out as 0.0000001, and 4000 gets no decimal
    // point.
    struct Shortest {
        double v;
        const char* text;
    } shortest[] = {
        {4000, "4000"}, {6000.5, "6000.5"}, {0.1, "0.1"}, {1e-7, "0.0000001"},
        {1e21, "1000000000000000000000"}, {1234.5678901234567, "1234.5678901234567"}, {-2, "-2"},
    };
    for (const auto& c : shortest) EXPECT_EQ(format_plain_shortest(c.v), c.text) << c.v;
    // Ties the literal to the real formatter, so the packet comparisons below rest on a checked
    // string.
    EXPECT_EQ(own_crop_description(kCrop, 4000, 3000), kCropDescription);
}

// Without a block both amendments make the same minimal packet, which XML
// tools and ExifTool read.
TEST(XmpAmend, NewPacket) {
    // The begin attribute holds the UTF-8 byte order mark, the three bytes EF BB BF.
    const std::string wrapper_open = kId + "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" + kRdfOpen;
    const std::string wrapper_close = kRdfEnd + "<?xpacket end=\"w\"?>";
    EXPECT_EQ(text(amend_xmp_with_crop(std::nullopt, kCrop, 4000, 3000)),
              wrapper_open + kCropDescription + wrapper_close);
    // With no block to start from, a rating of 0 is written out. This differs from an existing
    // block, where 0 just removes the rating.
    EXPECT_EQ(text(amend_xmp_with_rating(std::nullopt, 0)),
              wrapper_open + "<rdf:Description rdf:about=\"\" xmlns:xmp=\"" + std::string(kXmpNs) +
                  "\" xmp:Rating=\"0\"/>" + wrapper_close);

    TempDir dir;
    // The second call gets the first one's result, so it has to extend an existing packet and keep
    // the crop in it.
    const Bytes packet = amend_xmp_with_rating(amend_xmp_with_crop(std::nullopt, kCrop, 4000, 3000), 4);
    write_file(dir / "p.xmp", Bytes(packet.begin() + kXmpIdentifierSize, packet.end()));
    run_ok("xmllint --noout " + quote(dir / "p.xmp"));
    EXPECT_EQ(run_ok("exiftool -s -XMP-velmorant:all -XMP-xmp:Rating " + quote(dir / "p.xmp")),
              "CropCX                          : 1234.50\n"
              "CropCY                          : 987.65\n"
              "CropW                           : 800.00\n"
              "CropH                           : 600.00\n"
              "CropAngleDeg                    : -3.1416\n"
              "OriginalWidth                   : 4000\n"
              "OriginalHeight                  : 3000\n"
              "Rating                          : 4\n");
}

TEST(XmpAmend, CropReplacesEarlierCrops) {
    const scene::ExportCrop other{10, 20, 30, 40, 0};
    const std::string other_desc = own_crop_description(other, 64, 48);
    // A self-closed description that declares a second namespace besides the own one. It is
    // expected to vanish as a whole, not just lose its crop attribute.
    const std::string older_form = "<rdf:Description rdf:about=\"\" xmlns:crs=\"" + std::string(kCrsNs) +
                                   "\" xmlns:velmorant=\"" + kNs + "\" velmorant:CropCX=\"1.00\"/>";
    const std::string camera = "<rdf:Description rdf:about=\"\" xmlns:xmp=\"" + std::string(kXmpNs) +
                               "\" xmp:Rating=\"3\"/>";
    // Holds the own properties in three spellings: a double-quoted attribute, a single-quoted one
    // and a child element. All three must go, while the foreign dc:x child stays.
    const std::string unclosed_own = "<rdf:Description rdf:about=\"\" xmlns:velmorant=\"" + kNs +
                                     "\" velmorant:CropCX=\"1.00\" velmorant:CropCY='2.00'>"
                                     "<velmorant:CropW>3.00</velmorant:CropW><dc:x>keep</dc:x></rdf:Description>";
    struct Case {
        const char* name;
        std::string body;
        std::string expected_body;
    } cases[] = {
        {"camera packet", camera, camera + kCropDescription},
        {"second amendment", camera + other_desc, camera + kCropDescription},
        {"older form with both namespaces", older_form + camera, camera + kCropDescription},
        // Never closed with "/>": kept, minus the own properties wherever they stand.
        {"own description without close", unclosed_own,
         "<rdf:Description rdf:about=\"\" xmlns:velmorant=\"" + kNs +
             "\"><dc:x>keep</dc:x></rdf:Description>" + kCropDescription},
        // With children the description is kept (minus the properties):
        // cutting to the next "/>" would swallow the elements that follow.
        {"own description with children",
         "<rdf:Description rdf:about=\"\" xmlns:velmorant=\"" + kNs +
             "\" velmorant:CropCX=\"1.00\"><dc:x>a</dc:x></rdf:Description><rdf:Description><dc:y/></rdf:Description>",
         "<rdf:Description rdf:about=\"\" xmlns:velmorant=\"" + kNs +
             "\"><dc:x>a</dc:x></rdf:Description><rdf:Description><dc:y/></rdf:Description>" + kCropDescription},
        // Properties a rewriting tool left in a description of its own.
        {"stray properties", "<rdf:Description rdf:about='' xmlns:velmorant='" + kNs +
                                 "'>\n <velmorant:CropCX>5.00</velmorant:CropCX>\n</rdf:Description>",
         "<rdf:Description rdf:about='' xmlns:velmorant='" + kNs + "'>\n \n</rdf:Description>" + kCropDescription},
    };
    // The crop is the same for all cases, so each expected body ends with the same description,
    // whatever was there before. In the stray case just the element is cut, and the whitespace on
    // both sides of it remains.
    for (const auto& c : cases) {
        EXPECT_EQ(text(amend_xmp_with_crop(block(c.body), kCrop, 4000, 3000)), text(block(c.expected_body))) << c.name;
    }
}

TEST(XmpAmend, UneditablePacketsPassThrough) {
    // C3 announces a two-byte character, but 28 is an opening parenthesis and not a continuation
    // byte, so the packet isn't valid UTF-8 and must come back byte for byte.
    const Bytes bad_utf8 = to_bytes(kId + kRdfOpen + "<a>\xC3\x28</a>" + kRdfEnd);
    // There is no closing rdf:RDF tag, hence no place to insert a description. The crop leaves
    // this packet as it is, but the rating attribute is still removed together with the space
    // before it.
    const Bytes no_rdf_close = to_bytes(kId + "<x:xmpmeta xmp:Rating=\"2\"/>");
    EXPECT_EQ(amend_xmp_with_crop(bad_utf8, kCrop, 4000, 3000), bad_utf8);
    EXPECT_EQ(amend_xmp_with_rating(bad_utf8, 5), bad_utf8);
    EXPECT_EQ(amend_xmp_with_crop(no_rdf_close, kCrop, 4000, 3000), no_rdf_close);
    // The rating's removal still happens; there is just nowhere to write one.
    EXPECT_EQ(text(amend_xmp_with_rating(no_rdf_close, 5)), kId + "<x:xmpmeta/>");
    // An ASCII character stretched to two bytes, a UTF-16 surrogate, a three-byte character
    // missing its last byte, and finally valid characters of three and four bytes.
    const std::string overlong = "\xC0\xAF", surrogate = "\xED\xA0\x80", cut = "\xE2\x82", ok = "\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_FALSE(is_valid_utf8(overlong));
    EXPECT_FALSE(is_valid_utf8(surrogate));
    EXPECT_FALSE(is_valid_utf8(cut));
    EXPECT_TRUE(is_valid_utf8(ok));
}

TEST(XmpAmend, Rating) {
    const std::string xmp_ns = std::string(kXmpNs);
    // Builds the self-closed description expected for a written rating. Used as input, it stands
    // for an earlier amendment, which must be replaced and not joined by a second one.
    auto own = [&](int n) {
        return "<rdf:Description rdf:about=\"\" xmlns:xmp=\"" + xmp_ns + "\" xmp:Rating=\"" + std::to_string(n) + "\"/>";
    };
    struct Case {
        const char* name;
        std::string body;
        std::uint8_t rating;
        std::string expected_body;
    } cases[] = {
        {"attribute form replaced", "<rdf:Description rdf:about=\"\" xmp:Rating=\"3\" xmp:Label=\"x\"/>", 5,
         "<rdf:Description rdf:about=\"\" xmp:Label=\"x\"/>" + own(5)},
        {"element form removed by 0", "<rdf:Description><xmp:Rating>4</xmp:Rating><a/></rdf:Description>", 0,
         "<rdf:Description><a/></rdf:Description>"},
        {"capped at five", "", 9, own(5)},
        {"earlier own description", own(2) + "<b/>", 1, "<b/>" + own(1)},
        {"own form with children kept", "<rdf:Description rdf:about=\"\" xmlns:xmp=\"" + xmp_ns +
             "\" xmp:Rating=\"3\"><xmp:Label>x</xmp:Label></rdf:Description><a/>", 5,
         "<rdf:Description rdf:about=\"\" xmlns:xmp=\"" + xmp_ns + "\"><xmp:Label>x</xmp:Label></rdf:Description><a/>" +
             own(5)},
        {"zero removes without writing", own(3), 0, ""},
    };
    // A new rating goes to the end even if the old one stood first: own(2) followed by b becomes b
    // followed by own(1). A rating of 9 is written as 5, and 0 leaves the body without any rating.
    for (const auto& c : cases)
        EXPECT_EQ(text(amend_xmp_with_rating(block(c.body), c.rating)), text(block(c.expected_body))) << c.name;
}

// A real camera packet (attribute rating 3, drone values) amended with a crop
// and rating 5: ExifTool finds one rating, the crop and the drone values.
TEST(XmpAmend, CameraPacketReadsBackWithExifTool) {
    TempDir dir;
    generate_fixtures(dir.path());
    // The fixture is a bare packet, so the identifier is put in front to form the block that the
    // amendments take.
    Bytes camera = to_bytes(kId);
    const Bytes packet = read_file(dir / "camera_attr.xmp");
    camera.insert(camera.end(), packet.begin(), packet.end());
    const Bytes amended = amend_xmp_with_rating(amend_xmp_with_crop(camera, kCrop, 4000, 3000), 5);
    // This counts the attribute spelling alone; the -a option below makes ExifTool print
    // duplicates as well, so a leftover rating in another form would add a line.
    EXPECT_EQ(count(text(amended), "xmp:Rating="), 1u);
    write_file(dir / "a.xmp", Bytes(amended.begin() + kXmpIdentifierSize, amended.end()));
    run_ok("xmllint --noout " + quote(dir / "a.xmp"));
    // The values come back in the order of the requested tags. The yaw angle comes from the camera
    // packet and shows that unrelated properties survive both amendments.
    EXPECT_EQ(run_ok("exiftool -a -s3 -XMP-xmp:Rating -XMP-velmorant:CropCX -XMP-drone-dji:GimbalYawDegree " +
                     quote(dir / "a.xmp")),
              "5\n1234.50\n+80.10\n");
}

}  // namespace
}  // namespace vel::metadata
