// read_exif through the headless harness on every generated fixture,
// checked against ExifTool's raw values (exiftool -n -j) passed through the
// record's rules.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/numeric.h"
#include "dng_walk/dng_walk.h"
#include "geometry/metadata/file_bytes.h"
#include "geometry/metadata/read_exif.h"
#include "json/document.h"
#include "run_process.h"

namespace {

using vel::testing::run_process;
using vel::testing::shell_quote;
namespace md = vel::metadata;

// The directory comes from the build as a macro. It holds the fixtures and the manifest that lists
// them.
const std::string kDir = METADATA_FIXTURES;

// A missing manifest leaves an empty text, on which parse throws, so the test fails instead of
// running over no entries.
nlohmann::json manifest() {
    std::ifstream in(kDir + "/manifest.json");
    std::stringstream ss;
    ss << in.rdbuf();
    return nlohmann::json::parse(ss.str());
}

// The value stays an ordered_json so that the test can check the order in which the record's keys
// were written.
struct Invoked {
    nlohmann::ordered_json value;
    std::string err;
};

// Runs the real binary in a process of its own, so the answer passes through argument parsing and
// JSON output as well as the reader. The captured stderr is returned for the check of the DNG
// message.
Invoked invoke_read_exif(const std::string& path) {
    nlohmann::json args = {{"path", path}};
    // The JSON arguments contain double quotes, and the path may hold spaces, so they must be
    // quoted to reach the program as one word.
    auto r = run_process(std::string(VELMORANT_BIN_DIR) + "/velmorant-invoke read_exif " +
                         shell_quote(args.dump()));
    EXPECT_EQ(r.status, 0) << path << "\n" << r.out << r.err;
    // The reply is the last line that is not empty. Trailing newlines are cut first, then
    // everything up to the last remaining newline: "note\n{...}\n" leaves "{...}".
    auto last = r.out.substr(0, r.out.find_last_not_of('\n') + 1);
    last = last.substr(last.find_last_of('\n') == std::string::npos ? 0 : last.find_last_of('\n') + 1);
    auto reply = nlohmann::ordered_json::parse(last);
    EXPECT_EQ(reply["ok"], true) << last;
    return {reply["value"], r.err};
}

// ExifTool's tags of one file, keys lower-cased ("group:name").
nlohmann::json exiftool_tags(const std::string& path) {
    // -n asks for raw values instead of formatted text, and -G1 puts the specific group before
    // each name, which is where prefixes such as "ifd0:" and "gps:" come from. The JSON is an
    // array with one object per file, so the single file is element 0.
    auto r = run_process("exiftool -n -j -G1 " + shell_quote(path));
    auto all = nlohmann::json::parse(r.out);
    nlohmann::json out = nlohmann::json::object();
    for (auto& [k, v] : all[0].items()) {
        std::string key = k;
        std::transform(key.begin(), key.end(), key.begin(), ::tolower);
        out[key] = v;
    }
    return out;
}

// Empty when the tag is absent or does not read as a number in full. A string such as "+12.50"
// gives 12.5, while "12.5 m" gives nothing because text is left over. The presence check must come
// first, since operator[] on a const object may not be used with a missing key.
std::optional<double> num(const nlohmann::json& t, const std::string& key) {
    if (!t.contains(key)) return std::nullopt;
    const auto& v = t[key];
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        char* end = nullptr;
        const double d = std::strtod(s.c_str(), &end);
        // For an empty string strtod stops at once on the terminator, which looks like a complete
        // read, so emptiness is tested separately.
        if (end && *end == '\0' && !s.empty()) return d;
    }
    return std::nullopt;
}

// What read_exif should answer, from ExifTool's reading of the file.
md::ExifData expected_from(const nlohmann::json& t, const nlohmann::json& entry,
                           const std::string& path, std::uint64_t size) {
    md::ExifData d;
    if (t.contains("ifd0:model")) d.camera_model = t["ifd0:model"].get<std::string>();
    // ExifTool writes a Make that looks like a number as a JSON number, on which get<std::string>
    // would throw; dump turns it back into text.
    if (t.contains("ifd0:make"))
        d.camera_make = t["ifd0:make"].is_string() ? t["ifd0:make"].get<std::string>() : t["ifd0:make"].dump();
    // A focal length of 0 counts as not recorded.
    if (auto f = num(t, "exififd:focallength"); f && *f > 0) d.focal_length = f;
    if (t.contains("exififd:datetimeoriginal")) {
        std::string s = t["exififd:datetimeoriginal"].get<std::string>();
        // Only the ten characters of the date change and the time keeps its colons: "2024:05:01
        // 10:20:30" becomes "2024-05-01 10:20:30".
        std::replace(s.begin(), s.begin() + 10, ':', '-');
        d.date_time_original = s;
    }
    d.file_size = size;
    const std::string dji = "xmp-drone-dji:";
    d.gimbal_yaw = num(t, dji + "gimbalyawdegree");
    d.gimbal_pitch = num(t, dji + "gimbalpitchdegree");
    d.gimbal_roll = num(t, dji + "gimbalrolldegree");
    d.flight_yaw = num(t, dji + "flightyawdegree");
    d.flight_pitch = num(t, dji + "flightpitchdegree");
    d.flight_roll = num(t, dji + "flightrolldegree");
    d.altitude_relative = num(t, dji + "relativealtitude");
    d.altitude_absolute = num(t, "gps:gpsaltitude");
    // The drone's absolute altitude only stands in when the EXIF GPS altitude is absent.
    if (!d.altitude_absolute) d.altitude_absolute = num(t, dji + "absolutealtitude");
    // Ratings above 5 are held at 5, so 7 becomes 5.
    if (auto r = num(t, "xmp-xmp:rating"))
        d.xmp_rating = std::min<std::uint8_t>(vel::saturating_round<std::uint8_t>(*r), 5);
    // The flag may arrive as a JSON boolean or as text. When it is absent, the null value equals
    // none of the three and has_crop stays false.
    const auto& hc = t.contains("xmp-crs:hascrop") ? t["xmp-crs:hascrop"] : nlohmann::json();
    d.has_crop = hc == true || hc == "True" || hc == "true";
    // Crop edges without the flag are ignored, even when the file holds them.
    if (d.has_crop) {
        d.crop_left = num(t, "xmp-crs:cropleft");
        d.crop_top = num(t, "xmp-crs:croptop");
        d.crop_right = num(t, "xmp-crs:cropright");
        d.crop_bottom = num(t, "xmp-crs:cropbottom");
        d.crop_angle = num(t, "xmp-crs:cropangle");
    }

    // Pixel size.
    const bool dng = path.ends_with(".dng");
    // The manifest can state the size expected of a DNG, and this then takes precedence over
    // ExifTool's size. A null there means that no size is expected at all.
    if (dng && entry.contains("walk_size")) {
        if (!entry["walk_size"].is_null())
            d.image_width = entry["walk_size"][0], d.image_height = entry["walk_size"][1];
    } else if (dng) {
        std::istringstream in(t.value("composite:imagesize", ""));
        std::uint32_t w = 0, h = 0;
        // Both numbers must parse before either is stored, so a DNG has a width and a height or
        // neither. The default crop code below depends on this.
        if (in >> w >> h) d.image_width = w, d.image_height = h;
    } else {
        // A declared 0 counts as absent.
        auto pick = [&](std::initializer_list<const char*> keys) -> std::optional<std::uint32_t> {
            // The first key with a nonzero number wins, so the order of the list is the order of
            // preference.
            for (const char* k : keys)
                if (auto v = num(t, k); v && *v != 0) return static_cast<std::uint32_t>(*v);
            return std::nullopt;
        };
        const bool jpeg = path.ends_with(".jpg");
        d.image_width = pick({"exififd:exifimagewidth", "ifd0:imagewidth"});
        d.image_height = pick({"exififd:exifimageheight", "ifd0:imageheight"});
        const auto frame_w = pick({"file:imagewidth"}), frame_h = pick({"file:imageheight"});
        // The frame only fills a side that the EXIF leaves out; width and height are filled
        // separately.
        if (jpeg && !d.image_width) d.image_width = frame_w;
        if (jpeg && !d.image_height) d.image_height = frame_h;
        // A declaration turned by a quarter against the frame, with no
        // Orientation that turns it: the frame's size.
        const auto orientation = num(t, "ifd0:orientation").value_or(1);
        // For example, a declared 4000 x 3000 over a 3000 x 4000 frame becomes 3000 x 4000 with
        // Orientation 1, but stays as declared with Orientation 6, which explains the turn. Square
        // sizes are left out because a turn cannot be seen in them.
        if (jpeg && frame_w && frame_h && d.image_width != d.image_height && !(orientation >= 5 && orientation <= 8) &&
            d.image_width == frame_h && d.image_height == frame_w)
            d.image_width = frame_w, d.image_height = frame_h;
    }

    // Own crop properties.
    const char* own[] = {"cropcx", "cropcy", "cropw", "croph", "cropangledeg", "originalwidth",
                         "originalheight"};
    // Elements stay unset for missing properties, so nothing may read v unless complete is true.
    // The order is that of the names above: centre x and y, width, height, angle, original width
    // and height.
    double v[7];
    bool complete = true;
    for (int i = 0; i < 7; ++i) {
        auto x = num(t, std::string("xmp-velmorant:") + own[i]);
        complete = complete && x.has_value();
        if (x) v[i] = *x;
    }
    // Testing complete first keeps the unset elements from being read. The crop must measure at
    // least 16 on each side and be no larger than the original, turn by at most 45 degrees either
    // way and have its centre inside the original. Its corners are not checked.
    if (complete && v[2] >= 16 && v[2] <= v[5] && v[3] >= 16 && v[3] <= v[6] &&
        std::fabs(v[4]) <= 45 && v[0] >= 0 && v[0] <= v[5] && v[1] >= 0 && v[1] <= v[6]) {
        d.source_crop = md::SourceCrop{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
        // The record then describes the original picture, and the crs crop is cleared so that two
        // crops never stand side by side.
        d.image_width = vel::saturating_round<std::uint32_t>(v[5]);
        d.image_height = vel::saturating_round<std::uint32_t>(v[6]);
        d.crop_left = d.crop_top = d.crop_right = d.crop_bottom = d.crop_angle = std::nullopt;
        d.has_crop = false;
    }

    // A DNG's picture: the default crop, counted from the active area, in
    // the full size (the raw image is the first SubIFD of these files).
    if (dng && !d.source_crop && d.image_width) {
        // Reading the height without a test works because a DNG's two sides are set together
        // above.
        const double full_w = *d.image_width, full_h = *d.image_height;
        auto numbers = [&](const char* key) {
            std::vector<double> v;
            std::istringstream in(t.value(key, std::string()));
            // Reads numbers separated by spaces up to the first thing that is not one. An absent
            // tag gives an empty list, which the size checks below turn down.
            for (double x; in >> x;) v.push_back(x);
            return v;
        };
        double left = 0, top = 0, w = full_w, h = full_h;
        // The values are top, left, bottom, right. An area that is empty or reaches beyond the
        // full size is ignored, and the whole image is used.
        if (auto a = numbers("subifd:activearea"); a.size() == 4 && a[0] < a[2] && a[1] < a[3] &&
                                                   a[2] <= full_h && a[3] <= full_w)
            left = a[1], top = a[0], w = a[3] - a[1], h = a[2] - a[0];
        auto o = numbers("subifd:defaultcroporigin");
        auto z = numbers("subifd:defaultcropsize");
        // The crop must fit within the active area. With a full size of 4064 x 3032, an area of 16
        // 32 3016 4032 gives left 32, top 16 and 4000 x 3000. Origin 8 8 with size 3984 2984 then
        // moves the corner to 40, 24, and the centre becomes 2032, 1516.
        if (o.size() == 2 && z.size() == 2 && o[0] + z[0] <= w && o[1] + z[1] <= h)
            left += o[0], top += o[1], w = z[0], h = z[1];
        // The picture's geometry, never a source crop: the photo is no export.
        if (w != full_w || h != full_h)
            d.picture_crop = md::SourceCrop{left + w / 2, top + h / 2, w, h, 0, full_w, full_h};
        // Set even when nothing is cropped; the picture then has the full size.
        d.picture_width = static_cast<std::uint32_t>(w), d.picture_height = static_cast<std::uint32_t>(h);
    }
    // A JPEG's picture is its frame, whatever the EXIF declares.
    if (!dng && t.value("file:filetype", "") == "JPEG") {
        if (auto fw = num(t, "file:imagewidth"); fw && *fw > 0) d.picture_width = static_cast<std::uint32_t>(*fw);
        if (auto fh = num(t, "file:imageheight"); fh && *fh > 0) d.picture_height = static_cast<std::uint32_t>(*fh);
    }

    // GPS copies, resolved by the record's rules.
    std::optional<md::GpsCopy> exif, drone, xmp_exif;
    // Callers must have checked that the value is a number, because it is dereferenced here. Zero
    // lies in no hemisphere and so needs no letter; any other magnitude without its reference
    // stays unsigned, which leaves the choice to resolve_gps.
    auto exif_coord = [&](const char* value, const char* ref, char neg) {
        md::GpsCoordinate c{*num(t, value), std::nullopt};
        if (c.magnitude == 0) c.sign = 1;
        else if (t.contains(ref)) c.sign = t[ref].get<std::string>().find(neg) != std::string::npos ? -1 : 1;
        return c;
    };
    if (num(t, "gps:gpslatitude") && num(t, "gps:gpslongitude"))
        exif = md::GpsCopy{exif_coord("gps:gpslatitude", "gps:gpslatituderef", 'S'),
                           exif_coord("gps:gpslongitude", "gps:gpslongituderef", 'W')};
    auto dlat = num(t, dji + "gpslatitude");
    auto dlon = num(t, dji + "gpslongitude");
    // The second spelling of the tag is tried only when the first gives no number.
    if (!dlon) dlon = num(t, dji + "gpslongtitude");
    if (dlat && dlon)
        drone = md::GpsCopy{{std::fabs(*dlat), *dlat < 0 ? -1 : 1}, {std::fabs(*dlon), *dlon < 0 ? -1 : 1}};
    auto xlat = num(t, "xmp-exif:gpslatitude");
    auto xlon = num(t, "xmp-exif:gpslongitude");
    if (xlat && xlon) {
        // ExifTool's number does not show whether the file had a hemisphere letter, so the
        // manifest says so. The sign is then withheld, as the reader would have none either.
        const bool no_letters = entry.value("xmp_gps_unsigned", false);
        auto coord = [&](double x) {
            return md::GpsCoordinate{std::fabs(x), no_letters ? std::nullopt : std::optional<int>(x < 0 ? -1 : 1)};
        };
        xmp_exif = md::GpsCopy{coord(*xlat), coord(*xlon)};
    }
    // The expected answer uses the same resolve_gps as the reader, so this comparison tests how
    // the copies are read from the file. The choice between them is tested in gps_test.cpp.
    auto g = md::resolve_gps(exif, drone, xmp_exif);
    d.lat = g.lat, d.lon = g.lon, d.gps_source = g.source;
    d.gps_unsigned = g.gps_unsigned, d.gps_conflict = g.conflict, d.gps_conflict_with = g.conflict_with;
    return d;
}

// Numbers are compared as doubles, so 3 equals 3.0. The tolerance grows with the expected value
// but never falls below 1e-9: for 4000 it is 4e-6.
void expect_same(const nlohmann::json& got, const nlohmann::json& want, const std::string& where) {
    if (want.is_number() && got.is_number()) {
        const double a = got.get<double>(), b = want.get<double>();
        EXPECT_NEAR(a, b, 1e-9 * std::max(1.0, std::fabs(b))) << where;
    } else if (want.is_object() && got.is_object()) {
        // Only the expected keys are visited. One missing from the answer counts as null, and an
        // extra one goes unnoticed at this level.
        for (auto& [k, v] : want.items()) expect_same(got.value(k, nlohmann::json()), v, where + "." + k);
    } else {
        EXPECT_EQ(got, want) << where;
    }
}

TEST(ReadExifFixtures, MatchExifTool) {
    // The complete list of the record's keys in output order. A field added to the record must be
    // added here too, or the key comparison fails for each fixture that yields a record.
    const std::vector<std::string> order = {
        "camera_model", "focal_length", "image_width", "image_height", "lat", "lon",
        "altitude_absolute", "altitude_relative", "gimbal_yaw", "gimbal_pitch", "gimbal_roll",
        "flight_yaw", "flight_pitch", "flight_roll", "crop_left", "crop_top", "crop_right",
        "crop_bottom", "crop_angle", "has_crop", "source_crop", "date_time_original", "file_size",
        "xmp_rating", "gps_source", "gps_unsigned", "gps_conflict", "gps_conflict_with",
        "camera_make", "picture_width", "picture_height", "picture_crop"};
    int compared = 0, dng_default_crops = 0;
    for (const auto& entry : manifest()) {
        const std::string file = entry["file"];
        const std::string path = kDir + "/" + file;
        SCOPED_TRACE(file);
        const auto got = invoke_read_exif(path);
        // For these files the right answer is null, so there is nothing to compare with ExifTool.
        if (entry["kind"] == "null") {
            EXPECT_TRUE(got.value.is_null());
            continue;
        }
        ASSERT_TRUE(got.value.is_object());
        std::vector<std::string> keys;
        for (auto& [k, v] : got.value.items()) keys.push_back(k);
        EXPECT_EQ(keys, order);

        const auto want = md::to_json(expected_from(exiftool_tags(path), entry, path,
                                                    std::filesystem::file_size(path)));
        // Parsing the text again turns the ordered value into the plain json type that expect_same
        // takes.
        const auto answer = nlohmann::json::parse(got.value.dump());
        for (const auto& k : order) expect_same(answer[k], nlohmann::json::parse(want[k].dump()), k);
        ++compared;

        if (file.ends_with(".dng")) {
            // A default crop is the picture's geometry; only an export has a source crop.
            EXPECT_TRUE(got.value["source_crop"].is_null());
            if (got.value["picture_crop"].is_object()) ++dng_default_crops;
            const auto& w = got.value["image_width"];
            // Without a width no message is expected, and the check below makes sure that none was
            // printed.
            const std::string line = w.is_null() ? std::string()
                : "[DNG] read_exif: using full dims " + std::to_string(w.get<std::uint32_t>()) +
                  "\u00D7" + std::to_string(got.value["image_height"].get<std::uint32_t>()) +
                  " from TIFF walk\n";
            if (line.empty()) EXPECT_EQ(got.err.find("read_exif: using"), std::string::npos);
            else EXPECT_NE(got.err.find(line), std::string::npos) << got.err;
        }
    }
    // These floors keep the test from passing when the manifest is nearly empty or no DNG yields a
    // default crop.
    EXPECT_GE(compared, 20);
    EXPECT_GE(dng_default_crops, 1);
}

// A text tag that really holds two strings keeps both, as ExifTool reads
// them; the Model beside it ends at its first NUL.
TEST(ReadExifFixtures, CopyrightKeepsItsTwoStrings) {
    const std::string path = kDir + "/two_string_model.jpg";
    auto file = md::read_file_bytes(path);
    ASSERT_TRUE(file);
    auto block = md::ExifBlock::from_file(file->bytes());
    ASSERT_TRUE(block);
    const auto t = exiftool_tags(path);
    EXPECT_EQ(t["ifd0:copyright"], "Alpha\nBeta");
    // The two readers present the strings differently: ExifTool joins them with a newline, while
    // text() puts each in quotes with a comma between them.
    EXPECT_EQ(block->text(*block->find(md::ExifDir::Primary, 0x8298)), "\"Alpha\", \"Beta\"");
    EXPECT_EQ(t["ifd0:model"], "Alpha");
    EXPECT_EQ(invoke_read_exif(path).value["camera_model"], "Alpha");
}

}  // namespace
