// The three geometry commands through the application's command table: model
// selection, answers of both models, the calibration's plausibility window and
// reading errors.
#include <cmath>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "geometry/fov_model.h"
#include "geometry/pinhole.h"
#include "support.h"

namespace {

using namespace vel;
using namespace vel::geometry;
using namespace geometry_test;

// Builds JSON requests from test cameras, sends them through run_command and compares the answers
// with direct calls to the two models or with hand-worked geometry. A request starts as the object
// from camera_json, gains the model, click, anchor or place keys its command needs, and is wrapped
// by params_arg. calibration_request works backwards: it takes an anchor from a true pose and then
// reports a wrong reading, so the offsets to expect are known beforehand. Offsets are corrections
// added to the gimbal reading.
json::Ordered poi(const char* id, Place p) { return json::Ordered{{"id", id}, {"name", id}, {"lat", p.lat}, {"lon", p.lon}}; }

// The commands read their request from under a "params" key; a bare request object would be
// refused, as the last test shows for an empty one.
std::string params_arg(json::Ordered params) { return json::dump(json::Ordered{{"params", std::move(params)}}); }

TEST(GeometryCommands, OnlyExactlyV2SelectsThePinholeModel) {
    const CameraValues cam = camera(45, 7, 100, 0, -30);
    // At 100 m up and 30 degrees down the optical axis meets the ground 100 / tan 30 = 173.2 m
    // ahead, so the pinhole model puts this place near the centre.
    const Place ahead = offset_flat(cam, 0, 173.2);
    const auto pinhole = project_pinhole_point(*derive_pinhole_camera(cam), ahead.lat, ahead.lon, 0);
    ASSERT_TRUE(pinhole);
    const auto fov = project_pois(fov_camera(cam), {PoiInput{"a", "a", ahead.lat, ahead.lon}});
    ASSERT_EQ(fov.size(), 1u);
    // Guards the table below: if both models gave nearly the same x, a wrongly chosen model would
    // go unnoticed.
    ASSERT_GT(std::fabs(pinhole->x - fov[0].x), 100);  // the heading correction tells them apart

    struct Case {
        json::Ordered model;  // discarded value: key left out
        bool pinhole;
    } cases[] = {
        {"v2", true}, {"V2", false}, {"v3", false}, {"", false}, {nullptr, false}, {json::Ordered::value_t::discarded, false},
    };
    for (const auto& c : cases) {
        json::Ordered p = camera_json(cam);
        // A null model is sent as an explicit null, while a discarded one sends no key at all;
        // both must fall back to the field-of-view model.
        if (!c.model.is_discarded()) p["projection_model"] = c.model;
        p["pois"] = json::Ordered::array({poi("a", ahead)});
        auto r = run_command("project_pois_to_image", params_arg(p));
        ASSERT_TRUE(r.ok) << r.value;
        ASSERT_EQ(r.value.size(), 1u) << r.value;
        // Equality with the direct call shows which model answered, since the two x values lie
        // more than 100 pixels apart.
        EXPECT_DOUBLE_EQ(r.value[0]["x"].get<double>(), c.pinhole ? pinhole->x : fov[0].x) << c.model;
    }
}

TEST(GeometryCommands, ProjectionKeepsOnlyFramedPlacesInOrder) {
    // "legacy" is simply a name other than "v2", so the second round runs the field-of-view model.
    for (const char* model : {"v2", "legacy"}) {
        const CameraValues cam = camera(-33.9, 151.2, 80, 0, -20);
        json::Ordered p = camera_json(cam);
        p["projection_model"] = model;
        // The camera faces north, and offsets are metres right, then ahead. "aside" lies atan(900
        // / 100), about 84 degrees, to the right and is out of frame; "far-right" is in fact
        // straight ahead, whatever its id says.
        p["pois"] = json::Ordered::array({poi("far-right", offset_flat(cam, 0, 300)), poi("behind", offset_flat(cam, 0, -200)),
                                          poi("aside", offset_flat(cam, 900, 100)), poi("left", offset_flat(cam, -40, 250)),
                                          poi("right", offset_flat(cam, 60, 220))});
        auto r = run_command("project_pois_to_image", params_arg(p));
        ASSERT_TRUE(r.ok) << r.value;
        std::string ids;
        for (const auto& e : r.value) {
            ids += e["id"].get<std::string>() + " ";
            EXPECT_TRUE(e["visible"].get<bool>());
            // Ordered JSON keeps insertion order, so this pins "id" as the first key of every
            // answer.
            EXPECT_EQ(e.begin().key(), "id");
        }
        // Request order is kept: the three places are about 300, 253 and 228 m away, so sorting by
        // nearest first would give a different string.
        EXPECT_EQ(ids, "far-right left right ") << model;
    }

    // No camera: no places, not an error.
    CameraValues broken = camera(0, 0, 100, 0, -90);
    broken.focal_length = 0;
    json::Ordered p = camera_json(broken);
    p["projection_model"] = "v2";
    // This place is straight below a camera looking straight down, so the empty answer comes from
    // the zero focal length and not from framing.
    p["pois"] = json::Ordered::array({poi("below", Place{0, 0})});
    auto r = run_command("project_pois_to_image", params_arg(p));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(json::dump(r.value), "[]");
}

TEST(GeometryCommands, UnprojectAnswersAPairOrNull) {
    for (const char* model : {"v2", "fov"}) {
        json::Ordered p = camera_json(camera(10, 20, 100, 0, -45));
        p["projection_model"] = model;
        p["click_x"] = 2000;
        p["click_y"] = 1500;
        auto r = run_command("unproject_to_gps", params_arg(p));
        ASSERT_TRUE(r.ok) << r.value;
        ASSERT_TRUE(r.value.is_array()) << model;
        ASSERT_EQ(r.value.size(), 2u);
        EXPECT_GT(r.value[0].get<double>(), 10.0);  // 45 degrees down, facing north: north of the drone
        p["click_y"] = 10;  // above the horizon of a camera pitched up
        // Only the pitch and click_y change, so a ray that leaves upwards is what turns the pair
        // into null; the call itself still succeeds.
        p["gimbal_pitch"] = 5;
        r = run_command("unproject_to_gps", params_arg(p));
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.value.is_null()) << model << r.value;
    }
}

// A pinhole calibration request whose solved heading is `truth_yaw`, with the
// gimbal reading `gimbal_error` off and an optional drone-body heading.
json::Ordered calibration_request(double truth_yaw, double gimbal_error, std::optional<double> flight_yaw) {
    CameraValues truth = camera(52.37, 4.9, 110, truth_yaw, -40);
    auto cam = *derive_pinhole_camera(truth);
    // The true camera sees this ground point at pixel (2600, 1900), so the true pose is an exact
    // solution for that click. Dereferencing without a check relies on the ray reaching the
    // ground, which a pitch of -40 and a click below the centre ensure.
    const auto anchor = *unproject_pinhole_pixel(cam, 2600, 1900);
    CameraValues reading = truth;
    reading.gimbal_yaw = truth_yaw + gimbal_error;
    // The true pitch is -40, so the expected pitch offset is -40 - (-37.5) = -2.5.
    reading.gimbal_pitch = -37.5;
    json::Ordered p = camera_json(reading);
    p["projection_model"] = "v2";
    p["anchor_lat"] = anchor.lat;
    p["anchor_lon"] = anchor.lon;
    p["click_x"] = 2600;
    p["click_y"] = 1900;
    // Without a flight heading the key is still sent, holding null.
    p["flight_yaw"] = flight_yaw ? json::Ordered(*flight_yaw) : json::Ordered(nullptr);
    return p;
}

// A solved heading must lie within about 45 degrees of a known heading. With no flight heading
// that is the gimbal's: 44.9 off passes and 45.1 off fails. A reading 60 off is still accepted
// when the flight heading is 10 from the solution, but not when it is 50 from it.
TEST(GeometryCommands, PinholeCalibrationPlausibilityWindow) {
    const double truth = 100;
    struct Case {
        double gimbal_error;             // gimbal reading minus solved heading
        std::optional<double> flight;    // drone-body heading
        bool solved;
    } cases[] = {
        {-30, std::nullopt, true},
        {44.9, std::nullopt, true},
        {-45.1, std::nullopt, false},
        {-60, std::nullopt, false},
        {-60, truth - 10, true},
        {60, truth + 44.9, true},
        {-60, truth + 50, false},
        {75, truth - 20, true},
    };
    for (const auto& c : cases) {
        auto r = run_command("calibrate_anchor", params_arg(calibration_request(truth, c.gimbal_error, c.flight)));
        ASSERT_TRUE(r.ok) << r.value;
        const auto& v = r.value;
        const std::string what = std::to_string(c.gimbal_error) + (c.flight ? " flight " + std::to_string(*c.flight) : "");
        EXPECT_EQ(v["solved"].get<bool>(), c.solved) << what << " " << v;
        if (c.solved) {
            // The offset undoes the reading's error: a gimbal reading 70 for a true 100 has error
            // -30 and needs +30.
            EXPECT_NEAR(v["yaw_offset"].get<double>(), -c.gimbal_error, 1e-4) << what;
            EXPECT_NEAR(v["pitch_offset"].get<double>(), -2.5, 1e-4) << what;
        } else {
            // A refused solution must leave exact zeros, so that adding the offsets changes
            // nothing.
            EXPECT_EQ(v["yaw_offset"].get<double>(), 0.0) << what;
            EXPECT_EQ(v["pitch_offset"].get<double>(), 0.0) << what;
        }
        EXPECT_GT(v["distance"].get<double>(), 100.0) << what;  // filled either way
        EXPECT_GE(v["bearing"].get<double>(), 0.0);
        EXPECT_LT(v["bearing"].get<double>(), 360.0);
    }
}

// Seeded anchors seen by a true camera (pitch -90..-5, half the frames
// cropped and turned), read with its heading off by up to 20 degrees and its
// pitch by up to 8, half with an aircraft heading near the true one: no
// calibration that the command accepts is more than 1 degree from the truth.
TEST(GeometryCommands, PinholeCalibrationAcceptsNoWrongPose) {
    // The fixed seed makes a reported case number repeatable with the same build.
    std::mt19937_64 rng(7);
    auto between = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    int solved = 0, wrong = 0, cases = 0;
    while (cases < 5000) {
        CameraValues truth = camera(between(-60, 60), between(-180, 180), between(30, 300), between(-180, 180),
                                    between(-90, -5));
        if (between(0, 1) < 0.5) {
            truth.crop_left = between(0, 0.2);
            truth.crop_top = between(0, 0.2);
            // Left and top stay at or below 0.2 while right and bottom stay at or above 0.8, so
            // the crop keeps at least 0.6 of each side and never inverts.
            truth.crop_right = between(0.8, 1);
            truth.crop_bottom = between(0.8, 1);
            truth.crop_angle = between(-15, 15);
        }
        const double x = between(0, 4000), y = between(0, 3000);
        const auto ground = unproject_pinhole_pixel(*derive_pinhole_camera(truth), x, y);
        const double yaw_error = between(-20, 20), pitch_error = between(-8, 8);
        const bool with_flight = between(0, 1) < 0.5;
        // Both the reading and the flight heading stay within 20 degrees of the truth, so the 45
        // degree window does not rule out the right pose.
        const double flight = truth.gimbal_yaw + between(-20, 20);
        // Near the horizon many clicks point at the sky and have no ground point to use as an
        // anchor. They are skipped before counting, so the loop still runs 5000 usable cases.
        if (!ground) continue;
        ++cases;

        CameraValues reading = truth;
        reading.gimbal_yaw += yaw_error;
        reading.gimbal_pitch += pitch_error;
        json::Ordered p = camera_json(reading);
        p["projection_model"] = "v2";
        p["anchor_lat"] = ground->lat;
        p["anchor_lon"] = ground->lon;
        p["click_x"] = x;
        p["click_y"] = y;
        p["flight_yaw"] = with_flight ? json::Ordered(flight) : json::Ordered(nullptr);
        auto r = run_command("calibrate_anchor", params_arg(p));
        ASSERT_TRUE(r.ok) << r.value;
        // Refusing a case is allowed here; only accepted poses are judged.
        if (!r.value["solved"].get<bool>()) continue;
        ++solved;
        const double yaw = reading.gimbal_yaw + r.value["yaw_offset"].get<double>();
        const double pitch = reading.gimbal_pitch + r.value["pitch_offset"].get<double>();
        // Headings are compared around the circle: 179.8 and -179.8 differ by 0.4 degrees, not
        // 359.6. Pitch needs no wrapping.
        const bool off = std::fabs(wrap_difference(yaw, truth.gimbal_yaw)) > 1 || std::fabs(pitch - truth.gimbal_pitch) > 1;
        if (off) ++wrong;
        EXPECT_FALSE(off) << "case " << cases << ": solved " << yaw << ", " << pitch << " for " << truth.gimbal_yaw
                          << ", " << truth.gimbal_pitch;
    }
    // Without this floor a command that refused every case would pass.
    EXPECT_GT(solved, 4000);
    EXPECT_EQ(wrong, 0);
}

TEST(GeometryCommands, CalibrationOffsetsFedBackLandTheAnchorOnTheClick) {
    for (const char* model : {"v2", "fov"}) {
        json::Ordered req = calibration_request(100, -12, std::nullopt);
        req["projection_model"] = model;
        // The crop and turn are added after the anchor was worked out for the full frame, so the
        // offsets are no longer the plain 12 and -2.5. The test therefore checks only that they
        // bring the anchor back to the click.
        req["crop_left"] = 0.1;
        req["crop_right"] = 0.9;
        req["crop_angle"] = 4;
        auto r = run_command("calibrate_anchor", params_arg(req));
        ASSERT_TRUE(r.ok) << r.value;
        ASSERT_TRUE(r.value["solved"].get<bool>()) << model << r.value;

        // Starting from the same request keeps camera, crop and model identical in both calls;
        // only the calibration keys go, and the offsets and the place come in.
        json::Ordered p = req;
        for (const char* k : {"anchor_lat", "anchor_lon", "click_x", "click_y", "flight_yaw"}) p.erase(k);
        p["yaw_offset"] = r.value["yaw_offset"];
        p["pitch_offset"] = r.value["pitch_offset"];
        p["pois"] = json::Ordered::array({poi("anchor", Place{req["anchor_lat"].get<double>(), req["anchor_lon"].get<double>()})});
        auto pr = run_command("project_pois_to_image", params_arg(p));
        ASSERT_TRUE(pr.ok) << pr.value;
        ASSERT_EQ(pr.value.size(), 1u) << model;
        EXPECT_NEAR(pr.value[0]["x"].get<double>(), 2600, 1e-3) << model;
        EXPECT_NEAR(pr.value[0]["y"].get<double>(), 1900, 1e-3) << model;
    }
}

TEST(GeometryCommands, UnsolvableCalibrationStillReportsBearingAndDistance) {
    // The anchor is the drone's own position, so there is no horizontal distance and the reported
    // distance is 0 despite the 0.5 m altitude.
    json::Ordered p = camera_json(camera(0, 0, 0.5, 0, -90));
    p["projection_model"] = "v2";
    p["anchor_lat"] = 0;
    p["anchor_lon"] = 0;
    p["click_x"] = 2000;
    p["click_y"] = 1500;
    auto r = run_command("calibrate_anchor", params_arg(p));
    ASSERT_TRUE(r.ok);
    // Comparing the whole text also fixes the key order and that zeros are written as 0.0.
    EXPECT_EQ(json::dump(r.value), R"({"yaw_offset":0.0,"pitch_offset":0.0,"bearing":0.0,"distance":0.0,"solved":false})");

    // Field-of-view calibration answers even for an anchor behind the camera.
    p["projection_model"] = nullptr;
    p["altitude"] = 100;
    p["gimbal_pitch"] = -20;
    // About 110 m due south of a drone facing north, hence the bearing of 180.
    p["anchor_lat"] = -0.001;
    r = run_command("calibrate_anchor", params_arg(p));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.value["solved"].get<bool>());
    EXPECT_NEAR(r.value["bearing"].get<double>(), 180, 1e-9);
    // The click is at the frame's centre, so the offset is bearing minus gimbal heading minus the
    // 3.4 degree correction: 180 - 0 - 3.4 = 176.6.
    EXPECT_NEAR(r.value["yaw_offset"].get<double>(), 180 - 3.4, 1e-9);
}

TEST(GeometryCommands, PinholeCalibrationDistanceAcrossTheAntimeridian) {
    // Drone just west of the antimeridian, anchor 80 m east of it and 60 m north.
    json::Ordered p = camera_json(camera(-16.8, 179.9995, 60, 80, -25));
    p["projection_model"] = "v2";
    // Metres in one degree of longitude at this latitude, about 106,600. The 80 m are then 0.00075
    // degrees, of which 0.0005 lead up to the antimeridian, leaving the anchor at about
    // -179.99975.
    const double m_lon = 111412.84 * std::cos(16.8 * kRad) - 93.5 * std::cos(3 * 16.8 * kRad);
    p["anchor_lat"] = -16.8 + 60 / 110'000.0;
    p["anchor_lon"] = -180 + (80 / m_lon - 0.0005);
    p["click_x"] = 2000;
    p["click_y"] = 1500;
    auto r = run_command("calibrate_anchor", params_arg(p));
    ASSERT_TRUE(r.ok) << r.value;
    // 80 m east and 60 m north make 100 m over the ground; a slant distance from 60 m up would be
    // about 117 and fail. Subtracting the longitudes unwrapped would give tens of thousands of
    // kilometres.
    EXPECT_GT(r.value["distance"].get<double>(), 95.0);
    EXPECT_LT(r.value["distance"].get<double>(), 105.0);
    // atan(80 / 60) is 53.1 degrees.
    EXPECT_NEAR(r.value["bearing"].get<double>(), 53, 1);
}

TEST(GeometryCommands, UnreadableParamsRejectTheCall) {
    // The arguments are raw text because params_arg could not leave out the params key. An array
    // is read as the fields in order, so two elements fail on length, and the expected message
    // does not mention the null in first place.
    struct Case {
        const char* command;
        std::string args;
        std::string error;
    } cases[] = {
        {"project_pois_to_image", R"({"params":{"pois":[]}})",
         "invalid args `params` for command `project_pois_to_image`: missing field `drone_lat`"},
        {"unproject_to_gps", R"({"params":[null,1]})",
         "invalid args `params` for command `unproject_to_gps`: invalid length 2, expected struct UnprojectParams with 20 elements"},
        {"calibrate_anchor", R"({"params":null})",
         "invalid args `params` for command `calibrate_anchor`: invalid type: null, expected struct CalibrationParams"},
        {"calibrate_anchor", R"({})",
         "invalid args `params` for command `calibrate_anchor`: command calibrate_anchor missing required key params"},
    };
    for (const auto& c : cases) {
        auto r = run_command(c.command, c.args);
        EXPECT_FALSE(r.ok) << c.args;
        // On failure the value is the error text itself, compared in full.
        EXPECT_EQ(r.value, c.error) << c.args;
    }
}

}  // namespace
