#include "metadata/preserved_metadata.h"

#include <algorithm>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/camera_exif.h"
#include "test_support.h"

namespace vel::metadata {
namespace {

using namespace vel::testing;
namespace fs = std::filesystem;

Bytes xmp_block(const std::string& packet) {
    Bytes b(kXmpNs.begin(), kXmpNs.end());
    b.push_back(0);
    b.insert(b.end(), packet.begin(), packet.end());
    return b;
}

// A TIFF structure with one IFD0 field (Model), in big-endian order.
Bytes tiny_exif(const std::string& model) {
    Bytes b = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x10, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::uint32_t count = static_cast<std::uint32_t>(model.size() + 1);
    b[16] = static_cast<std::uint8_t>(count >> 8);
    b[17] = static_cast<std::uint8_t>(count);
    if (count <= 4) {
        std::copy(model.begin(), model.end(), b.begin() + 18);
    } else {
        b[21] = static_cast<std::uint8_t>(b.size());
        b.insert(b.end(), model.begin(), model.end());
        b.push_back(0);
    }
    return b;
}

// Kinds of the header segments in order: E for EXIF, X for XMP, I<n> for an
// ICC chunk with its sequence number, the marker in hex otherwise.
std::string layout(const Bytes& jpeg) {
    std::string out;
    const auto segs = parse_jpeg_segments(jpeg);
    if (!segs.ok()) return segs.error();
    for (const auto& s : *segs) {
        if (!out.empty()) out += ' ';
        if (is_exif_segment(s)) out += 'E';
        else if (is_xmp_segment(s)) out += 'X';
        else if (s.marker == kMarkerApp2 && s.payload.size() >= 14) out += "I" + std::to_string(s.payload[12]);
        else out += fmt::format("{:02X}", s.marker);
    }
    return out;
}

class PreservedMetadataTest : public FixtureSuite {};

// What the module lifts out of a camera file is exactly what an independent
// reader finds there.
TEST_F(PreservedMetadataTest, ExtractMatchesExifTool) {
    const fs::path src = dir_->path() / "extract_src.jpg";
    write_file(src, make_jpeg({.width = 64, .height = 48}));
    run_ok("exiftool -q -overwrite_original -Model=TM-1 -FocalLength=8.8 -GPSLatitude=47.5 -GPSLatitudeRef=N "
           "'-ICC_Profile<=" + at("profile_3chunk.icc").string() + "' '-XMP<=" +
           at("camera_attr.xmp").string() + "' " + quote(src));
    const PreservedMetadata m = extract_metadata(read_file(src));
    ASSERT_TRUE(m.exif && m.xmp && m.icc_profile);
    EXPECT_EQ(to_string(*m.exif), exiftool_binary(src, "EXIF"));
    EXPECT_EQ(*m.icc_profile, read_file(at("profile_3chunk.icc")));
    EXPECT_EQ(*m.xmp, xmp_block(exiftool_binary(src, "XMP")));
}

TEST_F(PreservedMetadataTest, ExtractFromOtherFilesGivesNothing) {
    const Bytes plain = make_jpeg();
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"jpeg without metadata", plain},
        {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'}},
        {"tiff", read_file(at("dng_ii.dng"))},
        {"truncated header", Bytes(plain.begin(), plain.begin() + 30)},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        const PreservedMetadata m = extract_metadata(c.bytes);
        EXPECT_TRUE(m.empty()) << c.name;
    }
}

// With all three blocks and a one-chunk profile the encoder's layout becomes
// APP0, SOF0, DQT, ICC, EXIF, XMP, DQT, DHT x4, SOS; what ExifTool reads back
// is what went in.
TEST_F(PreservedMetadataTest, InjectIntoEncoderOutput) {
    const Bytes encoded = encode_output(32, 32);
    ASSERT_EQ(layout(encoded), "E0 C0 DB DB C4 C4 C4 C4 DA D9");
    PreservedMetadata m;
    m.exif = tiny_exif("Velmorant test camera");
    m.icc_profile = read_file(at("profile_small.icc"));
    m.xmp = xmp_block(to_string(read_file(at("camera_attr.xmp"))));
    auto out = inject_metadata(encoded, m);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(layout(*out), "E0 C0 DB I1 E X DB C4 C4 C4 C4 DA D9");

    const fs::path file = dir_->path() / "inject_encoder.jpg";
    write_file(file, *out);
    EXPECT_EQ(to_string(*m.exif), exiftool_binary(file, "EXIF"));
    EXPECT_EQ(to_string(*m.icc_profile), exiftool_binary(file, "ICC_Profile"));
    EXPECT_EQ(*m.xmp, xmp_block(exiftool_binary(file, "XMP")));
    EXPECT_EQ(run_ok("exiftool -s3 -Model " + quote(file)), "Velmorant test camera\n");
    // The pixels are untouched: the scan is carried over byte for byte.
    EXPECT_EQ(parse_jpeg_segments(*out)->at(11).trailing, parse_jpeg_segments(encoded)->at(8).trailing);
}

// A camera file with XMP ahead of EXIF: the old blocks go, the new profile's
// chunks stand in descending order, then EXIF, then XMP directly after it;
// extracting again gives back what was injected.
TEST_F(PreservedMetadataTest, InjectReplacesTheFilesOwnBlocks) {
    const fs::path cam = dir_->path() / "camera_order.jpg";
    write_file(cam, make_jpeg({.width = 48, .height = 32}));
    run_ok("exiftool -q -overwrite_original -Model=Old -XMP-xmp:Rating=1 " + quote(cam));
    auto segs = *parse_jpeg_segments(read_file(cam));
    auto xmp_it = std::find_if(segs.begin(), segs.end(), is_xmp_segment);
    ASSERT_NE(xmp_it, segs.end());
    JpegSegment xmp_seg = *xmp_it;
    segs.erase(xmp_it);
    segs.insert(segs.begin() + 1, xmp_seg);
    const Bytes camera = *write_jpeg_segments(segs);
    ASSERT_EQ(layout(camera).substr(0, 16), "E0 X E DB DB C0 ");

    PreservedMetadata m;
    m.exif = tiny_exif("New");
    m.icc_profile = read_file(at("profile_3chunk.icc"));
    m.xmp = xmp_block(to_string(read_file(at("camera_elem.xmp"))));
    auto out = inject_metadata(camera, m);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(layout(*out).substr(0, 24), "E0 DB I3 I2 I1 E X DB C0");

    const PreservedMetadata back = extract_metadata(*out);
    EXPECT_EQ(back.exif, m.exif);
    EXPECT_EQ(back.icc_profile, m.icc_profile);
    EXPECT_EQ(back.xmp, m.xmp);
    const fs::path file = dir_->path() / "camera_order_out.jpg";
    write_file(file, *out);
    EXPECT_EQ(to_string(*m.icc_profile), exiftool_binary(file, "ICC_Profile"));
    EXPECT_EQ(run_ok("exiftool -s3 -Model -XMP-xmp:Rating " + quote(file)), "New\n4\n");
}

TEST_F(PreservedMetadataTest, XmpWithoutExifGoesFirstAndAbsentBlocksStay) {
    const fs::path cam = dir_->path() / "keep.jpg";
    write_file(cam, encode_output(16, 16));
    run_ok("exiftool -q -overwrite_original -Model=Kept " + quote(cam));
    const Bytes camera = read_file(cam);

    PreservedMetadata only_xmp;
    only_xmp.xmp = xmp_block("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    auto into_plain = inject_metadata(encode_output(16, 16), only_xmp);
    ASSERT_TRUE(into_plain.ok());
    EXPECT_EQ(layout(*into_plain).substr(0, 5), "X E0 ");

    // EXIF already there and not replaced: the XMP follows it.
    auto into_camera = inject_metadata(camera, only_xmp);
    ASSERT_TRUE(into_camera.ok());
    const std::string l = layout(*into_camera);
    EXPECT_NE(l.find("E X"), std::string::npos) << l;
    EXPECT_EQ(extract_metadata(*into_camera).exif, extract_metadata(camera).exif);

    // Nothing to carry: the very same bytes.
    auto same = inject_metadata(camera, PreservedMetadata{});
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(*same, camera);
}

// ICC chunking at the sizes where the chunk count changes; a profile whose
// length is a multiple of the chunk size ends with an empty chunk.
TEST_F(PreservedMetadataTest, IccChunkBoundaries) {
    const Bytes encoded = encode_output(16, 16);
    struct Case {
        std::size_t size;
        int chunks;
    } cases[] = {{0, 1}, {1, 1}, {65518, 1}, {65519, 2}, {65520, 2}, {2 * 65519, 3}, {254 * 65519 + 65518, 255}};
    for (const auto& c : cases) {
        PreservedMetadata m;
        m.icc_profile = Bytes(c.size);
        for (std::size_t i = 0; i < c.size; ++i) (*m.icc_profile)[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        auto out = inject_metadata(encoded, m);
        ASSERT_TRUE(out.ok()) << c.size << ": " << out.error();
        int chunks = 0;
        const auto segs = *parse_jpeg_segments(*out);
        for (const auto& s : segs) {
            if (s.marker != kMarkerApp2) continue;
            ++chunks;
            EXPECT_EQ(s.payload[13], c.chunks) << c.size;
        }
        EXPECT_EQ(chunks, c.chunks) << c.size;
        EXPECT_EQ(extract_metadata(*out).icc_profile, m.icc_profile) << c.size;
    }
}

// Blocks that cannot be written without corrupting the file, and files that
// cannot take them, make the injection fail instead of writing a broken JPEG.
TEST_F(PreservedMetadataTest, InjectRefusesCorruptingWrites) {
    const Bytes encoded = encode_output(16, 16);
    auto segs = *parse_jpeg_segments(encoded);
    // The scan stands where the blocks would go.
    std::vector<JpegSegment> two_headers = {segs[0], segs[1], segs[8], segs[9]};
    const Bytes scan_first = *write_jpeg_segments(two_headers);

    auto with_exif = [](std::size_t n) { PreservedMetadata m; m.exif = Bytes(n, 0x4D); return m; };
    auto with_xmp = [](std::size_t n) {
        PreservedMetadata m;
        m.xmp = xmp_block(std::string(n - kXmpIdentifierSize, ' '));
        return m;
    };
    auto with_icc = [](std::size_t n) { PreservedMetadata m; m.icc_profile = Bytes(n, 1); return m; };
    struct Case {
        const char* name;
        Bytes jpeg;
        PreservedMetadata meta;
        bool ok;
    } cases[] = {
        {"largest exif", encoded, with_exif(65527), true},
        {"exif one byte over", encoded, with_exif(65528), false},
        {"largest xmp", encoded, with_xmp(65533), true},
        {"xmp one byte over", encoded, with_xmp(65534), false},
        {"icc needing 256 chunks", encoded, with_icc(255 * 65519), false},
        {"not a jpeg", to_bytes("GIF89a...."), with_exif(10), false},
        {"scan before position 3", scan_first, with_exif(10), false},
        {"xmp alone fits at the front", scan_first, with_xmp(100), true},
    };
    for (const auto& c : cases) {
        auto r = inject_metadata(c.jpeg, c.meta);
        EXPECT_EQ(r.ok(), c.ok) << c.name << (r.ok() ? "" : ": " + r.error());
        if (r.ok()) {
            EXPECT_EQ(extract_metadata(*r).exif, c.meta.exif) << c.name;
            EXPECT_EQ(extract_metadata(*r).xmp, c.meta.xmp) << c.name;
        } else {
            EXPECT_FALSE(r.error().empty()) << c.name;
        }
    }
}

// ExifTool's reading of every tag of a file, one "[Group] Tag: value" line
// each, without the groups that describe the file rather than its EXIF.
std::vector<std::string> exif_lines(const fs::path& file) {
    std::vector<std::string> out;
    std::istringstream in(run_ok("exiftool -a -G1 -s -EXIF:all " + quote(file)));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> without_group(std::vector<std::string> lines, const std::string& group) {
    std::erase_if(lines, [&](const std::string& l) { return l.starts_with("[" + group + "]"); });
    return lines;
}

std::size_t find_bytes(const Bytes& hay, const Bytes& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) - hay.begin();
}

// The thumbnail goes: cut off where it ends the block, zeroed where other
// directories follow it. Every other byte stays, and ExifTool reads the same
// tags apart from IFD1's.
TEST_F(PreservedMetadataTest, InjectLeavesTheThumbnailOut) {
    const Bytes thumb = make_jpeg({.width = 16, .height = 12});
    for (const auto where : {vel::test::ThumbnailAt::End, vel::test::ThumbnailAt::Middle}) {
        const bool at_end = where == vel::test::ThumbnailAt::End;
        SCOPED_TRACE(at_end ? "thumbnail at the end" : "thumbnail in the middle");
        const Bytes block = vel::test::camera_exif_block(thumb, where);
        const fs::path src = dir_->path() / "thumb_src.jpg";
        write_file(src, vel::test::with_exif_segment(make_jpeg({.width = 64, .height = 48}), block));
        ASSERT_EQ(exiftool_binary(src, "ThumbnailImage"), to_string(thumb));

        PreservedMetadata m;
        m.exif = block;
        auto out = inject_metadata(encode_output(32, 24), m);
        ASSERT_TRUE(out.ok()) << out.error();
        const Bytes carried = *extract_metadata(*out).exif;
        const fs::path file = dir_->path() / "thumb_out.jpg";
        write_file(file, *out);

        EXPECT_EQ(exiftool_binary(file, "ThumbnailImage"), "");
        EXPECT_EQ(find_bytes(*out, thumb), out->size());
        // Nor a piece of its picture data (its tables are the encoder's, as the export's are).
        EXPECT_EQ(find_bytes(*out, Bytes(thumb.end() - 34, thumb.end() - 2)), out->size());
        EXPECT_EQ(exif_lines(file), without_group(exif_lines(src), "IFD1"));

        // Byte for byte: the kept part is the source's, but for IFD0's link.
        if (at_end) {
            EXPECT_LT(carried.size(), block.size() - thumb.size());
        } else {
            EXPECT_EQ(carried.size(), block.size());
        }
        std::size_t changed = 0;
        for (std::size_t i = 0; i < carried.size(); ++i) changed += carried[i] != block[i];
        // Thumbnail bytes zeroed where they stayed, and 4 link bytes (fewer
        // where the link's offset has zero bytes).
        EXPECT_LE(changed, at_end ? 4u : 4u + thumb.size() + 8 + 2 + 4 * 12 + 4);
        EXPECT_GT(changed, 0u);
    }
}

TEST(ExifWithoutThumbnail, EdgeCases) {
    const Bytes thumb(40, 0xAB);
    const Bytes middle = vel::test::camera_exif_block(thumb, vel::test::ThumbnailAt::Middle);
    // IFD0's entry table: its link follows the 5 entries.
    auto ifd0_at = [](const Bytes& b) { return std::size_t(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24); };
    auto link_at = [&](const Bytes& b) { return ifd0_at(b) + 2 + 12 * 5; };
    auto with_link = [&](Bytes b, std::uint32_t to) {
        for (int i = 0; i < 4; ++i) b[link_at(b) + i] = std::uint8_t(to >> (8 * i));
        return b;
    };
    // The Make value (10 bytes, offset in the first entry) as the thumbnail.
    const std::size_t make_at = 8;
    Bytes overlap = middle;
    {
        const std::size_t ifd1 = overlap[link_at(overlap)] | overlap[link_at(overlap) + 1] << 8;
        // IFD1's third entry is JPEGInterchangeFormat: point it at Make.
        overlap[ifd1 + 2 + 12 * 2 + 8] = std::uint8_t(make_at);
        overlap[ifd1 + 2 + 12 * 2 + 9] = 0;
    }
    const struct Case {
        const char* name;
        Bytes in;
        bool unchanged;
        std::size_t changed_at_most;  // bytes: the link, and IFD1's table and values
    } cases[] = {
        {"no IFD1", with_link(middle, 0), true, 0},
        {"not TIFF", Bytes(300, 0x4D), true, 0},
        {"empty", {}, true, 0},
        {"IFD1 outside the block", with_link(middle, 0x7FFFFF00), false, 4},
        {"IFD1 is IFD0", with_link(middle, std::uint32_t(ifd0_at(middle))), false, 4},
        {"thumbnail over IFD0's values", overlap, false, 4 + 2 + 4 * 12 + 4 + 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes out = exif_without_thumbnail(c.in);
        if (c.unchanged) {
            EXPECT_EQ(out, c.in);
            continue;
        }
        ASSERT_EQ(out.size(), c.in.size());
        EXPECT_EQ(Bytes(out.begin() + link_at(out), out.begin() + link_at(out) + 4), Bytes(4, 0));
        std::size_t changed = 0;
        for (std::size_t i = 0; i < out.size(); ++i) changed += out[i] != c.in[i];
        EXPECT_LE(changed, c.changed_at_most);
        // IFD0's values stay, even where the thumbnail claims them.
        EXPECT_EQ(std::string(out.begin() + make_at, out.begin() + make_at + 9), "Velmotest");
    }
}

}  // namespace
}  // namespace vel::metadata
