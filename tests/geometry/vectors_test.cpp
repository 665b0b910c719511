// The shared vector file: cameras, places, clicks and the answers of the three
// geometry commands for both camera models. The interface's own camera model is
// checked against the same file, so both sides agree to 1e-6 px.
//
// Regenerate after a deliberate change of the models with
//   VELMORANT_UPDATE_VECTORS=1 geometry_tests --gtest_filter='GeometryVectors.*'
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/pinhole.h"
#include "support.h"

namespace {

using namespace vel;
using namespace vel::geometry;
using namespace geometry_test;

// Replays stored requests through the application's command table and compares the replies with
// the stored answers, then builds the same cases afresh and compares them with the file. The first
// pass catches a change in the commands, the second a file that no longer matches the cases built
// here. When the update variable is set, the file is written before it is read, so both passes
// then run on the new content. Cameras, places and clicks are fixed in code, which makes the
// output repeatable.
const std::string kVectorFile = std::string(VELMORANT_TEST_DATA) + "/../vectors/camera_geometry.json";

struct NamedCamera {
    const char* name;
    CameraValues v;
};

std::vector<NamedCamera> cameras() {
    // The crop keeps 0.7 of the width and 0.85 of the height, so a 4000 x 3000 photo gives a frame
    // of 2800 x 2550 at the same scale.
    CameraValues cropped = camera(-33.86, 151.21, 95, 215, -38);
    cropped.crop_left = 0.1;
    cropped.crop_top = 0.05;
    cropped.crop_right = 0.8;
    cropped.crop_bottom = 0.9;
    cropped.crop_angle = 12.5;
    cropped.image_width = 2800;
    cropped.image_height = 2550;
    CameraValues corrected = camera(60.17, 24.94, 150, 350, -55);
    corrected.yaw_offset = 2.5;
    corrected.pitch_offset = -1.5;
    CameraValues no_sensor_height = camera(35.68, 139.69, 200, 120, -45);
    no_sensor_height.sensor_height = 0;
    // A 16:9 frame on a sensor of another shape gives unequal focal lengths in pixels: 1920 * 4.5
    // / 6.17 is about 1400 across, 1080 * 4.5 / 4.55 about 1068 down.
    CameraValues phone = camera(40.7128, -74.006, 45.5, 265.3, -12.5);
    phone.image_width = 1920;
    phone.image_height = 1080;
    phone.sensor_width = 6.17;
    phone.sensor_height = 4.55;
    phone.focal_length = 4.5;
    return {
        {"nadir at the equator", camera(0, 0, 100, 0, -90)},
        {"oblique", camera(47.37, 8.54, 120, 30, -30)},
        {"cropped and rotated frame", cropped},
        {"heading and pitch offsets", corrected},
        {"across the antimeridian", camera(-16.8, 179.9995, 60, 80, -25)},
        {"sensor height unknown", no_sensor_height},
        {"low and shallow, 16:9", phone},
    };
}

// Takes the params by value, so the caller's object stays as it was. Without a model the key is
// still written, as null, which is how the field of view cases are requested.
json::Ordered with_model(json::Ordered p, const char* model) {
    p["projection_model"] = model ? json::Ordered(model) : json::Ordered(nullptr);
    return p;
}

// The cases with their answers as the commands give them now.
json::Ordered generate() {
    json::Ordered project = json::Ordered::array(), unproject = json::Ordered::array(),
                  calibrate = json::Ordered::array();
    // The cast gives both list elements the type const char*; a bare nullptr has a type of its own
    // and the loop would not compile.
    for (const char* model : {"v2", static_cast<const char*>(nullptr)}) {
        for (const auto& [name, v] : cameras()) {
            const std::string label = std::string(model ? "pinhole, " : "field of view, ") + name;

            json::Ordered p = with_model(camera_json(v), model);
            json::Ordered pois = json::Ordered::array();
            int n = 0;
            // Six directions times four distances give 24 places per camera, p1 to p24. They are
            // laid out around the raw gimbal heading without its offset, and 180 puts four of them
            // behind the camera.
            for (double rel : {-40.0, -20.0, 0.0, 15.0, 35.0, 180.0}) {
                for (double metres : {30.0, 150.0, 600.0, 2500.0}) {
                    const double b = (v.gimbal_yaw + rel) * kRad;
                    const Place pl = offset_flat(v, metres * std::sin(b), metres * std::cos(b));
                    const std::string id = "p" + std::to_string(++n);
                    pois.push_back(json::Ordered{{"id", id}, {"name", id}, {"lat", pl.lat}, {"lon", pl.lon}});
                }
            }
            p["pois"] = pois;
            project.push_back(json::Ordered{{"name", label}, {"params", p}});

            json::Ordered clicks = json::Ordered::array();
            // Sixteen clicks per case, as fractions of the frame, including its left and bottom
            // edges.
            for (double fx : {0.0, 0.3, 0.5, 0.85})
                for (double fy : {0.02, 0.5, 0.75, 1.0})
                    clicks.push_back(json::Ordered::array({fx * v.image_width, fy * v.image_height}));
            unproject.push_back(
                json::Ordered{{"name", label}, {"params", with_model(camera_json(v), model)}, {"clicks", clicks}});

            // Anchors where a camera 6 degrees right and 2 down of the reading sees them.
            CameraValues truth = v;
            truth.gimbal_yaw += 6;
            truth.gimbal_pitch -= 2;
            // The anchors come from the pinhole camera for both models, so the field of view cases
            // get the same places and clicks as the pinhole ones.
            const auto cam = derive_pinhole_camera(truth);
            for (auto [fx, fy] : {std::pair{0.3, 0.6}, std::pair{0.75, 0.85}}) {
                const double x = fx * v.image_width, y = fy * v.image_height;
                const auto g = cam ? unproject_pinhole_pixel(*cam, x, y) : std::nullopt;
                if (!g) continue;
                json::Ordered c = with_model(camera_json(v), model);
                // Calibration requests carry no offsets, but the true camera kept them. For the
                // camera with offsets 2.5 and -1.5 the pose that sees the anchor is therefore 8.5
                // degrees of heading and -3.5 of pitch from the reading, not 6 and -2.
                c.erase("yaw_offset");
                c.erase("pitch_offset");
                c["anchor_lat"] = g->lat;
                c["anchor_lon"] = g->lon;
                c["click_x"] = x;
                c["click_y"] = y;
                // A second heading, 2 degrees short of the 6 added to the true camera's gimbal
                // yaw.
                c["flight_yaw"] = v.gimbal_yaw + 4;
                calibrate.push_back(json::Ordered{{"name", label}, {"params", c}});
            }
        }
    }

    auto answer = [](const char* command, const json::Ordered& params) {
        auto r = run_command(command, json::dump(json::Ordered{{"params", params}}));
        EXPECT_TRUE(r.ok) << r.value;
        return r.value;
    };
    for (auto& c : project) c["answer"] = answer("project_pois_to_image", c["params"]);
    for (auto& c : unproject) {
        json::Ordered answers = json::Ordered::array();
        // The params are stored once per case and each click is added to a copy. The answers keep
        // the order of the clicks, and the replay pairs the two by index.
        for (const auto& xy : c["clicks"]) {
            json::Ordered p = c["params"];
            p["click_x"] = xy[0];
            p["click_y"] = xy[1];
            answers.push_back(answer("unproject_to_gps", p));
        }
        c["answers"] = answers;
    }
    for (auto& c : calibrate) c["answer"] = answer("calibrate_anchor", c["params"]);
    return json::Ordered{{"project_pois_to_image", project}, {"unproject_to_gps", unproject},
                         {"calibrate_anchor", calibrate}};
}

// One case per line, so that a change of the models shows as a readable diff.
std::string render(const json::Ordered& all) {
    std::string out =
        "{\n\"about\": \"Camera geometry vectors: params as sent to each command and the answers expected. "
        "Tolerances: pixels 1e-6, degrees of latitude and longitude 1e-9, other numbers 1e-6.\",\n";
    // The "about" entry already ends in a comma, so the first group must not add another.
    bool first_group = true;
    for (const auto& [group, cases] : all.items()) {
        out += first_group ? "" : ",\n";
        first_group = false;
        out += "\"" + group + "\": [\n";
        for (size_t i = 0; i < cases.size(); ++i) out += json::dump(cases[i]) + (i + 1 < cases.size() ? ",\n" : "\n");
        out += "]";
    }
    return out + "\n}\n";
}

// Numbers within `tol`, everything else equal.
void expect_close(const json::Value& want, const json::Ordered& got, double tol, const std::string& where) {
    // The file's value decides the branch. Arrays and objects must agree in size before their
    // parts are compared, and equal size plus every wanted key present means that no extra key can
    // hide. ASSERT leaves only the current call, so after a mismatch in one element its siblings
    // are still compared. The path built in `where` tells which one failed.
    if (want.is_number()) {
        ASSERT_TRUE(got.is_number()) << where << ": " << got;
        EXPECT_NEAR(got.get<double>(), want.get<double>(), tol) << where;
    } else if (want.is_array()) {
        ASSERT_TRUE(got.is_array()) << where << ": " << got;
        ASSERT_EQ(got.size(), want.size()) << where << ": " << got;
        for (size_t i = 0; i < want.size(); ++i) expect_close(want[i], got[i], tol, where + "[" + std::to_string(i) + "]");
    } else if (want.is_object()) {
        ASSERT_TRUE(got.is_object()) << where << ": " << got;
        ASSERT_EQ(got.size(), want.size()) << where << ": " << got;
        for (const auto& [k, v] : want.items()) {
            ASSERT_TRUE(got.contains(k)) << where << ": " << k;
            expect_close(v, got[k], tol, where + "." + k);
        }
    } else {
        // Strings, booleans and null are compared as JSON text, since the two sides have different
        // JSON types.
        EXPECT_EQ(json::dump(got), json::dump(want)) << where;
    }
}

TEST(GeometryVectors, CommandsReproduceTheSharedFile) {
    if (std::getenv("VELMORANT_UPDATE_VECTORS")) {
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before it is opened for reading below.
        std::ofstream(kVectorFile, std::ios::binary) << render(generate());
    }
    std::ifstream in(kVectorFile, std::ios::binary);
    ASSERT_TRUE(in) << kVectorFile;
    std::stringstream text;
    text << in.rdbuf();
    auto doc = json::Document::parse(text.str());
    ASSERT_TRUE(doc) << doc.error();
    const json::Value& file = doc->root();

    // The file is read as the interface would read it: params as stored.
    size_t placed = 0, found = 0, solved = 0;
    for (const auto& c : file.at("project_pois_to_image")) {
        auto r = run_command("project_pois_to_image", json::dump(json::Value{{"params", c.at("params")}}));
        ASSERT_TRUE(r.ok) << r.value;
        expect_close(c.at("answer"), r.value, 1e-6, c.at("name").get<std::string>());
        placed += c.at("answer").size();
    }
    for (const auto& c : file.at("unproject_to_gps")) {
        const auto& clicks = c.at("clicks");
        for (size_t i = 0; i < clicks.size(); ++i) {
            json::Value p = c.at("params");
            p["click_x"] = clicks[i][0];
            p["click_y"] = clicks[i][1];
            auto r = run_command("unproject_to_gps", json::dump(json::Value{{"params", p}}));
            ASSERT_TRUE(r.ok) << r.value;
            // Degrees need the tighter tolerance: 1e-9 of latitude is about 0.1 mm on the ground,
            // while 1e-6 would let 11 cm pass.
            expect_close(c.at("answers")[i], r.value, 1e-9, c.at("name").get<std::string>() + " click " + std::to_string(i));
            // A null answer means that no ground was found under the click; it is compared like
            // the others but not counted.
            found += !c.at("answers")[i].is_null();
        }
    }
    for (const auto& c : file.at("calibrate_anchor")) {
        auto r = run_command("calibrate_anchor", json::dump(json::Value{{"params", c.at("params")}}));
        ASSERT_TRUE(r.ok) << r.value;
        expect_close(c.at("answer"), r.value, 1e-6, c.at("name").get<std::string>());
        solved += c.at("answer").at("solved").get<bool>();
    }
    // The file must exercise the models, not only their refusals.
    EXPECT_GT(placed, 100u);
    EXPECT_GT(found, 100u);
    EXPECT_GT(solved, 15u);

    // And the file's cases must still be the ones built here (numbers within
    // tolerance: a last-bit difference of another maths library is no change).
    const json::Ordered now = generate();
    for (const char* group : {"project_pois_to_image", "unproject_to_gps", "calibrate_anchor"})
        expect_close(file.at(group), now.at(group), 1e-6, std::string(group) + " (regenerate with VELMORANT_UPDATE_VECTORS=1)");
}

}  // namespace
