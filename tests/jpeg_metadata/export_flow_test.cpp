// The metadata steps of an export, end to end on real files, checked with
// ExifTool: extract from the source, amend with crop and rating, encode, put
// the metadata back.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "metadata/jpeg_with_metadata.h"
#include "metadata/xmp_amend.h"
#include "test_support.h"

namespace vel::metadata {
namespace {

using namespace vel::testing;
namespace fs = std::filesystem;

std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// Header segment kinds up to the first scan.
std::string header_kinds(const Bytes& jpeg) {
    std::string out;
    const auto segs = *parse_jpeg_segments(jpeg);
    for (const auto& s : segs) {
        if (s.marker == kMarkerSos) break;
        if (is_exif_segment(s)) out += 'E';
        else if (is_xmp_segment(s)) out += 'X';
        else if (s.marker == kMarkerApp2) out += 'I';
        else out += '.';
    }
    return out;
}

// What one export produced: the file bytes, the warning keys handed to the caller, and the text
// printed to stderr.
struct Exported {
    Bytes jpeg;
    std::vector<std::string> warnings;
    std::string stderr_text;
};

// Mirrors the metadata side of an export only. No source pixels are decoded: the encoder gets just
// the crop's width and height, with fractions cut off.
Exported export_photo(const Bytes& source, const scene::ExportCrop& crop, double coord_w, double coord_h,
                      std::uint8_t rating) {
    PreservedMetadata meta = extract_metadata(source);
    // Each amend step takes the packet over by move and returns the new one, so the result has to
    // be stored back before the next step.
    meta.xmp = amend_xmp_with_crop(std::move(meta.xmp), crop, coord_w, coord_h);
    meta.xmp = amend_xmp_with_rating(std::move(meta.xmp), rating);
    Exported e;
    ::testing::internal::CaptureStderr();
    e.jpeg = jpeg_with_metadata(encode_output(static_cast<int>(crop.w), static_cast<int>(crop.h)), meta, e.warnings);
    // Ends the capture begun before the encode. GoogleTest allows one stderr capture at a time, so
    // callers must not hold one open around this function.
    e.stderr_text = ::testing::internal::GetCapturedStderr();
    return e;
}

// Tests share the generated camera photo, so they read it and write their results under other
// names.
class ExportFlowTest : public FixtureSuite {
protected:
    // A 6000 x 4000 camera photo: EXIF, a three-chunk profile, a camera
    // packet with a rating.
    static fs::path camera_source() {
        const fs::path src = at("camera_6000x4000.jpg");
        // Built by the first test that asks and reused afterwards, which saves encoding 24
        // megapixels again.
        if (fs::exists(src)) return src;
        write_file(src, make_jpeg({.width = 6000, .height = 4000}));
        // The form -TAG<=file loads a tag's value from a file; the single quotes keep the shell
        // from taking < as a redirection.
        run_ok("exiftool -q -overwrite_original -Make=TestMaker -Model=TM-1 -FocalLength=8.8 "
               "-DateTimeOriginal='2024:05:01 10:00:00' -GPSLatitude=47.38 -GPSLatitudeRef=N "
               "-GPSLongitude=8.54 -GPSLongitudeRef=W '-ICC_Profile<=" + at("profile_3chunk.icc").string() +
               "' '-XMP<=" + at("camera_attr.xmp").string() + "' " + quote(src));
        return src;
    }
};

TEST_F(ExportFlowTest, CropAndRatingOnACameraPhoto) {
    const fs::path src = camera_source();
    // The odd values exercise rounding: 987.654 is stored as 987.65 with two decimals, while the
    // angle -3.14159 keeps four and becomes -3.1416.
    const Exported e = export_photo(read_file(src), {1234.5, 987.654, 800, 600, -3.14159}, 6000, 4000, 5);
    EXPECT_TRUE(e.warnings.empty());
    EXPECT_EQ(e.stderr_text, "");
    const fs::path out = at("export.jpg");
    write_file(out, e.jpeg);

    EXPECT_EQ(run_ok("exiftool -s -XMP-velmorant:all " + quote(out)),
              "CropCX                          : 1234.50\n"
              "CropCY                          : 987.65\n"
              "CropW                           : 800.00\n"
              "CropH                           : 600.00\n"
              "CropAngleDeg                    : -3.1416\n"
              "OriginalWidth                   : 6000\n"
              "OriginalHeight                  : 4000\n");
    // With -a a second rating would print as another line, so a lone 5 shows the camera's rating
    // was replaced and not joined by a new one.
    EXPECT_EQ(run_ok("exiftool -a -s3 -XMP:Rating " + quote(out)), "5\n");
    const std::string packet = exiftool_binary(out, "XMP");
    EXPECT_EQ(count(packet, "Rating"), 1u);
    // A vendor field neither amend step deals with has to survive them.
    EXPECT_EQ(run_ok("exiftool -s3 -XMP-drone-dji:GimbalYawDegree " + quote(out)), "+80.10\n");
    write_file(at("export.xmp"), to_bytes(packet));
    // Parses the amended packet with an independent XML parser; --noout suppresses the document,
    // leaving only errors.
    run_ok("xmllint --noout " + quote(at("export.xmp")));

    EXPECT_EQ(exiftool_binary(out, "EXIF"), exiftool_binary(src, "EXIF"));
    EXPECT_EQ(exiftool_binary(out, "ICC_Profile"), exiftool_binary(src, "ICC_Profile"));
    // Comparing with the profile file as well proves that the three chunks were joined in the
    // right order, which comparing source and export alone would not.
    EXPECT_EQ(exiftool_binary(out, "ICC_Profile"), to_string(read_file(at("profile_3chunk.icc"))));
    // Profile chunks come first, then EXIF, then XMP, all behind the encoder's three leading
    // segments.
    EXPECT_EQ(header_kinds(e.jpeg), "...IIIEX.....");
    EXPECT_EQ(run_ok("exiftool -s3 -ImageSize " + quote(out)), "800x600\n");
}

// Exporting an export again, after another tool rewrote its XMP in element
// form, leaves only the new crop.
TEST_F(ExportFlowTest, ReExportKeepsOneCrop) {
    const fs::path first = at("first.jpg");
    write_file(first, export_photo(read_file(camera_source()), {3000, 2000, 1200, 900, 0}, 6000, 4000, 5).jpeg);
    // Changing any XMP tag makes ExifTool write the packet anew, which turns the crop attributes
    // into elements.
    run_ok("exiftool -q -overwrite_original -XMP-dc:Title=Edited " + quote(first));
    const std::string rewritten = exiftool_binary(first, "XMP");
    // Guards the premise: without the element form, the rest would not test what it is meant to.
    // Counting the opening tag with its brackets leaves out the closing one.
    ASSERT_EQ(count(rewritten, "<velmorant:CropCX>"), 1u) << rewritten;

    // The second crop is measured in the first export's pixels, so 1200 x 900 is now the original
    // size.
    const Exported again = export_photo(read_file(first), {100.25, 80, 160, 120, 12.5}, 1200, 900, 5);
    const fs::path second = at("second.jpg");
    write_file(second, again.jpeg);
    const std::string packet = exiftool_binary(second, "XMP");
    // An element would hold this name twice, in its opening and closing tags, so a count of one
    // means a single crop in attribute form.
    EXPECT_EQ(count(packet, "velmorant:CropCX"), 1u) << packet;
    EXPECT_EQ(run_ok("exiftool -a -s3 -XMP-velmorant:CropCX -XMP-velmorant:CropAngleDeg "
                     "-XMP-velmorant:OriginalWidth -XMP-dc:Title " + quote(second)),
              "100.25\n12.5000\n1200\nEdited\n");

    // The application's own reader takes the new crop as the source crop.
    const nlohmann::json args = {{"path", second.string()}};
    const std::string out =
        run_ok(std::string(VELMORANT_BIN_DIR) + "/velmorant-invoke read_exif " + quote(fs::path(args.dump())));
    // Takes the last line of the output. The search starts before the final newline, and if there
    // is no earlier one, npos + 1 wraps to 0 and the whole output is parsed.
    const auto answer = nlohmann::json::parse(out.substr(out.rfind('\n', out.size() - 2) + 1));
    ASSERT_EQ(answer["ok"], true) << out;
    EXPECT_EQ(answer["value"]["source_crop"],
              nlohmann::json::parse(R"({"cx":100.25,"cy":80.0,"w":160.0,"h":120.0,"angle_deg":12.5,)"
                                    R"("orig_w":1200.0,"orig_h":900.0})"))
        << out;
}

// Blocks that do not fit give the plain JPEG, one warning line and the key.
TEST_F(ExportFlowTest, MetadataThatDoesNotFitIsDropped) {
    const fs::path big = at("big_xmp.jpg");
    write_file(big, make_jpeg({.width = 64, .height = 64}));
    run_ok("exiftool -q -overwrite_original -Model=TM-1 '-XMP<=" + at("camera_big.xmp").string() + "' " + quote(big));
    // The rating still fits, the crop does not.
    PreservedMetadata rating_only = extract_metadata(read_file(big));
    // Pins the size the case depends on: a segment payload ends at 65533 bytes, so fewer than 84
    // are left to grow into.
    ASSERT_EQ(rating_only.xmp->size(), 65450u);
    rating_only.xmp = amend_xmp_with_rating(std::move(rating_only.xmp), 5);
    std::vector<std::string> warnings;
    // Encoding the same size gives the same bytes, so a difference means the metadata went in.
    EXPECT_NE(jpeg_with_metadata(encode_output(16, 16), rating_only, warnings), encode_output(16, 16));
    EXPECT_TRUE(warnings.empty());

    PreservedMetadata huge_icc;
    // This EXIF would fit by itself; it is here to show that one oversized block drops everything.
    huge_icc.exif = extract_metadata(read_file(big)).exif;
    // An ICC chunk carries 65519 bytes after its 14-byte header, and its one-byte counter stops at
    // 255. Ten bytes more make 16707355 and call for chunk 256.
    huge_icc.icc_profile = Bytes(255 * 65519 + 10, 0x5A);
    struct Case {
        const char* name;
        Exported e;
        std::string reason;
    } cases[] = {
        {"crop pushes the packet over", export_photo(read_file(big), {32, 32, 64, 64, 0}, 64, 64, 3),
         "XMP packet of 65"},
        {"profile needs 256 chunks", {}, "ICC profile of 16707355 bytes needs 256 chunks"},
    };
    ::testing::internal::CaptureStderr();
    // Filled in after the table is built, because this case bypasses export_photo and needs its
    // own stderr capture.
    cases[1].e.jpeg = jpeg_with_metadata(encode_output(64, 64), huge_icc, cases[1].e.warnings);
    cases[1].e.stderr_text = ::testing::internal::GetCapturedStderr();
    for (const auto& c : cases) {
        EXPECT_EQ(c.e.jpeg, encode_output(64, 64)) << c.name;
        EXPECT_EQ(c.e.warnings, std::vector<std::string>{"metadata_not_preserved"}) << c.name;
        // rfind from position 0 tests for a prefix, so the exact packet size after "65" is left
        // open.
        EXPECT_EQ(c.e.stderr_text.rfind("Warning: Could not preserve metadata: " + c.reason, 0), 0u)
            << c.name << ": " << c.e.stderr_text;
        EXPECT_EQ(count(c.e.stderr_text, "\n"), 1u) << c.name;
        const fs::path out = at("dropped.jpg");
        write_file(out, c.e.jpeg);
        EXPECT_EQ(run_ok("exiftool -s3 -ImageSize " + quote(out)), "64x64\n") << c.name;
    }
}

TEST_F(ExportFlowTest, NothingToCarryLeavesTheEncoderBytes) {
    std::vector<std::string> warnings;
    const Bytes plain = encode_output(40, 30);
    // Empty metadata must hand back the encoder's bytes unchanged, and without a warning, since
    // nothing was lost.
    EXPECT_EQ(jpeg_with_metadata(plain, PreservedMetadata{}, warnings), plain);
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace vel::metadata
