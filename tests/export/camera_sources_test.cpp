// Exports of what real cameras write, through the headless harness as the
// interface calls it: a JPEG whose EXIF carries a thumbnail, and a DNG whose
// picture is a default crop inside a larger raw image.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "../imaging/dng_builder.h"
#include "export_support.h"
#include "json/document.h"
#include "support/camera_exif.h"

namespace vel::host_export {
namespace {

using testing::TempDir;

class CameraSources : public ::testing::Test {
protected:
    TempDir dir;

    // The command's answer value; events and the log are not needed here.
    json::Value invoke(const std::string& command, const json::Ordered& args) {
        const std::string req = dir.file("request.json");
        testing::write_text(req, json::dump(args));
        const auto run = testing::run(fmt::format(
            "XDG_CACHE_HOME={0}/cache XDG_DATA_HOME={0} HOME={0} TMPDIR={0} VELMORANT_RAWCONV={1} {2}/velmorant-invoke "
            "{3} - < {4} 2>>{5}",
            testing::shell_quote(dir.path().string()), testing::shell_quote(testing::bin("velmorant-rawconv")),
            VELMORANT_BIN_DIR, command, testing::shell_quote(req), testing::shell_quote(dir.file("stderr.txt"))));
        EXPECT_EQ(run.status, 0) << run.out;
        const auto last = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
        const auto answer = json::Value::parse(last, nullptr, false);
        EXPECT_EQ(answer.value("ok", false), true) << run.out;
        return answer.contains("value") ? answer["value"] : json::Value();
    }

    // One photo exported at its crop's size (or scaled to `long_edge`); the
    // output path.
    std::string export_one(json::Ordered image, const std::string& name, std::uint32_t long_edge = 0) {
        image["output_filename"] = name;
        if (!image.contains("pois")) image["pois"] = json::Ordered::array();
        json::Ordered profile = {{"name", "test"}, {"format", "jpeg"}, {"quality", 95},
                                 {"size_mode", long_edge ? "long_edge" : "original"}, {"dont_enlarge", false}};
        if (long_edge) profile["long_edge"] = long_edge;
        const json::Ordered params = {
            {"images", json::Ordered::array({image})},
            {"profile", profile},
            // Base dots in a colour no photo here has; no leader line.
            {"style",
             {{"mode", "standard"}, {"bg_color", "#ff00ff"}, {"text_color", "#ffffff"}, {"font_size", 10},
              {"shape", "pill"}, {"opacity", 1}, {"border_color", "#000000"}, {"border_width", 0},
              {"line_width", 0}, {"show_distance", false}, {"show_arrow", false}, {"show_base_dots", true}}},
            {"anchor_style", {{"mode", "off"}, {"show_address", false}}},
            {"output_dir", dir.file("out")},
            {"existing_files", "overwrite"},
            {"preview_width", 100},
        };
        const auto v = invoke("export_images", {{"params", params}});
        EXPECT_EQ(v["successful"], 1) << v.dump();
        return dir.file("out") + "/" + name;
    }

    std::string exif_tags(const std::string& file) {
        return testing::run("exiftool -a -G1 -s -EXIF:all " + testing::shell_quote(file)).out;
    }
};

std::string without_ifd1(const std::string& lines) {
    std::istringstream in(lines);
    std::string out;
    for (std::string l; std::getline(in, l);)
        if (!l.starts_with("[IFD1]")) out += l + "\n";
    return out;
}

bool contains(const std::vector<std::uint8_t>& hay, const std::vector<std::uint8_t>& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// An export shows the cropped, toned picture; the source's thumbnail shows
// the whole original and must not travel with it.
TEST_F(CameraSources, ExportWithACropCarriesNoThumbnail) {
    const auto thumb = codec::encode_jpeg(testing::colour_rgb(40, 30), 40, 30, 80).value();
    for (const auto where : {vel::test::ThumbnailAt::End, vel::test::ThumbnailAt::Middle}) {
        const std::string tag = where == vel::test::ThumbnailAt::End ? "end" : "middle";
        SCOPED_TRACE(tag);
        const std::string src = dir.file("camera_" + tag + ".jpg");
        const auto pixels = codec::encode_jpeg(testing::colour_rgb(320, 240), 320, 240, 90).value();
        testing::write_bytes(src, vel::test::with_exif_segment(pixels, vel::test::camera_exif_block(thumb, where)));
        ASSERT_EQ(testing::run("exiftool -b -ThumbnailImage " + testing::shell_quote(src)).out.size(), thumb.size());
        EXPECT_TRUE(invoke("read_thumbnail_base64", {{"path", src}}).is_string());

        const auto out = export_one({{"source_path", src},
                                     {"crop", {{"cx", 200}, {"cy", 100}, {"w", 160}, {"h", 120}, {"angle_deg", 0}}},
                                     {"coord_width", 320},
                                     {"coord_height", 240},
                                     {"adjustments",
                                      {{"version", 1}, {"enabled", true}, {"exposure", 0.5}, {"contrast", 0},
                                       {"highlights", 0}, {"shadows", 0}, {"temperature", 0}, {"tint", 0},
                                       {"saturation", 0}, {"vibrance", 0}}}},
                                    "camera_" + tag + ".jpg");
        EXPECT_EQ(testing::run("exiftool -b -ThumbnailImage " + testing::shell_quote(out)).out, "");
        const auto bytes = testing::read_bytes(out);
        EXPECT_FALSE(contains(bytes, thumb));
        // Nor a piece of its picture data (its tables are the encoder's, as the export's are).
        EXPECT_FALSE(contains(bytes, std::vector<std::uint8_t>(thumb.end() - 34, thumb.end() - 2)));
        EXPECT_EQ(exif_tags(out), without_ifd1(exif_tags(src)));
        EXPECT_NE(exif_tags(src).find("[IFD1]"), std::string::npos);
        EXPECT_TRUE(invoke("read_thumbnail_base64", {{"path", out}}).is_null());
        // The declared size is still the source's: the crop properties count in it.
        EXPECT_EQ(testing::run("exiftool -s3 -XMP-velmorant:OriginalWidth -ImageSize " + testing::shell_quote(out)).out,
                  "320\n160x120\n");
    }
}

// The centre of the pixels of `img` for which `pick` holds, in pixel indices.
template <class Pick>
std::pair<double, double> centre(const codec::Image& img, Pick pick) {
    double sx = 0, sy = 0, n = 0;
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) {
            const std::size_t at = (std::size_t(y) * img.width + x) * 4;
            if (pick(&img.pixels[at], at)) sx += x, sy += y, ++n;
        }
    return n ? std::pair{sx / n, sy / n} : std::pair{-100.0, -100.0};
}

// A label placed on a pixel of a DNG, in read_exif's space as the camera
// model projects it, lands on that pixel of the exported picture.
TEST_F(CameraSources, DngLabelLandsOnItsPixel) {
    testing::DngSpec spec;
    spec.width = 192, spec.height = 128;
    spec.compression = 7;
    spec.active_area = {4, 6, 124, 186};   // 180 x 120 from (6, 4)
    spec.default_crop = {5, 3, 168, 112};  // from (11, 7) of the raw image
    spec.spot = std::pair<std::uint32_t, std::uint32_t>{120, 40};
    const std::string dng = dir.file("photo.dng");
    testing::write_bytes(dng, testing::make_dng(spec));
    const double spot_x = 122, spot_y = 42;  // the bright square's centre in the raw image

    const auto exif = invoke("read_exif", {{"path", dng}});
    ASSERT_EQ(exif["image_width"], 192);
    ASSERT_EQ(exif["image_height"], 128);
    // The default crop is the picture's geometry: the photo is no export.
    EXPECT_TRUE(exif["source_crop"].is_null()) << exif.dump();
    EXPECT_EQ(exif["picture_width"], 168);
    EXPECT_EQ(exif["picture_height"], 112);
    const auto& sc = exif["picture_crop"];
    ASSERT_TRUE(sc.is_object()) << exif.dump();
    EXPECT_EQ(sc.dump(), R"({"angle_deg":0.0,"cx":95.0,"cy":63.0,"h":112.0,"orig_h":128.0,"orig_w":192.0,"w":168.0})");

    // The request as the interface builds it for a photo without its own
    // crop: the size from read_exif, the crop the picture lies in.
    json::Ordered image = {{"source_path", dng},
                           {"coord_width", exif["image_width"]},
                           {"coord_height", exif["image_height"]},
                           {"crop",
                            {{"cx", sc["cx"]}, {"cy", sc["cy"]}, {"w", sc["w"]}, {"h", sc["h"]},
                             {"angle_deg", sc["angle_deg"]}, {"coords_only", true}}}};
    json::Ordered labelled = image;
    labelled["pois"] = json::Ordered::array({{{"name", "Spot"}, {"distance", 100}, {"x", spot_x}, {"y", spot_y},
                                              {"base_offset_x", 0}, {"base_offset_y", 0},
                                              {"label_offset_x", 4000}, {"label_offset_y", 4000}}});
    for (const std::uint32_t long_edge : {0u, 336u}) {
        SCOPED_TRACE(long_edge);
        const auto plain = testing::decode_rgba(export_one(image, "plain.jpg", long_edge));
        const auto marked = testing::decode_rgba(export_one(labelled, "marked.jpg", long_edge));
        ASSERT_EQ(plain.width, long_edge ? 336u : 168u);
        ASSERT_EQ(plain.height, long_edge ? 224u : 112u);
        const double scale = plain.width / 168.0;
        const auto spot =
            centre(plain, [](const std::uint8_t* p, std::size_t) { return std::min({p[0], p[1], p[2]}) >= 240; });
        // The dot: what the label turned magenta.
        const auto dot = centre(marked, [&](const std::uint8_t* p, std::size_t at) {
            return p[0] > 200 && p[1] < 90 && p[2] > 200 && std::abs(int(p[1]) - int(plain.pixels[at + 1])) > 40;
        });
        RecordProperty("spot_" + std::to_string(plain.width), fmt::format("{:.2f},{:.2f}", spot.first, spot.second));
        RecordProperty("dot_" + std::to_string(plain.width), fmt::format("{:.2f},{:.2f}", dot.first, dot.second));
        // The spot where the default crop puts it, and the label on it.
        EXPECT_NEAR(spot.first, (spot_x - 11) * scale - 0.5, 0.75);
        EXPECT_NEAR(spot.second, (spot_y - 7) * scale - 0.5, 0.75);
        EXPECT_NEAR(dot.first, spot.first, 1.0);
        EXPECT_NEAR(dot.second, spot.second, 1.0);
    }
}

}  // namespace
}  // namespace vel::host_export
