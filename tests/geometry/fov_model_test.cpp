// The field-of-view camera: angular window, heading correction, crop handling,
// unprojection limits and the anchor calibration that feeds back exactly.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/fov_model.h"
#include "support.h"

namespace {

using namespace vel::geometry;
using namespace geometry_test;

constexpr double kHfov = 2 * 36.86989764584402;  // 2 atan(13.2 / 17.6) in degrees
constexpr double kVfov = 2 * 26.56505117707799;  // 2 atan(8.8 / 17.6)

// A place at initial great-circle bearing `bearing` and about `metres` from the
// drone (the model takes bearings on the sphere, distances by ellipsoidal
// degree lengths, so the distance is only close).
PoiInput place_at(const FovCamera& cam, const char* id, double bearing, double metres) {
    const double d = metres / 6371008.8, t = bearing * kRad;
    const double p1 = cam.drone_lat * kRad, l1 = cam.drone_lon * kRad;
    const double p2 = std::asin(std::sin(p1) * std::cos(d) + std::cos(p1) * std::sin(d) * std::cos(t));
    const double l2 = l1 + std::atan2(std::sin(t) * std::sin(d) * std::cos(p1), std::cos(d) - std::sin(p1) * std::sin(p2));
    return PoiInput{id, id, p2 / kRad, l2 / kRad};
}

TEST(FovModel, CameraFromRequestValues) {
    CameraValues v = camera(46, 7, 100, 10, -30);
    v.crop_right = 0.9;
    v.yaw_offset = 1;
    const FovCamera c = fov_camera(v);
    EXPECT_NEAR(c.hfov, kHfov, 1e-12);
    EXPECT_NEAR(c.vfov, kVfov, 1e-12);
    EXPECT_EQ(c.yaw_offset, 1.0);
    EXPECT_EQ(c.pitch_offset, 0.0);
    EXPECT_EQ(c.crop_left, 0.0);
    EXPECT_EQ(c.crop_right, 0.9);
    EXPECT_EQ(c.crop_bottom, 1.0);
}

TEST(FovModel, HeadingCorrectionAndCropWindow) {
    FovCamera cam = fov_camera(camera(0, 0, 100, 0, -10));
    const PoiInput north = place_at(cam, "n", 0, 1000);
    auto out = project_pois(cam, {north});
    ASSERT_EQ(out.size(), 1u);
    // Gimbal headings read 3.4 degrees short: a place due north sits left of centre.
    EXPECT_NEAR(out[0].x, 2000 - 3.4 / kHfov * 4000, 1e-9);
    EXPECT_NEAR(out[0].bearing, 0.0, 1e-12);
    const double ground = ground_distance(0, 0, north.lat, north.lon);
    EXPECT_NEAR(ground, 1000, 10);
    EXPECT_NEAR(out[0].distance, std::hypot(ground, 100.0), 1e-9);  // slant
    EXPECT_TRUE(out[0].visible);

    // With the heading correction cancelled the place is centred unless a crop
    // shifts the window; edges within 0.001 of the photo's do not count as a crop.
    cam.gimbal_yaw = -3.4;
    struct Case {
        double left, top, right, bottom;
        bool active;
    } crops[] = {
        {0.0005, 0.0, 0.9995, 1.0, false},
        {0.0011, 0.0, 1.0, 1.0, true},
        {0.0, 0.0, 1.0, 0.998, true},
        {0.2, 0.1, 0.8, 0.7, true},
    };
    for (const auto& c : crops) {
        FovCamera cc = cam;
        cc.crop_left = c.left;
        cc.crop_top = c.top;
        cc.crop_right = c.right;
        cc.crop_bottom = c.bottom;
        auto o = project_pois(cc, {north});
        ASSERT_EQ(o.size(), 1u) << c.left;
        const double eh = (c.right - c.left) * kHfov, sh = ((c.left + c.right) / 2 - 0.5) * kHfov;
        const double expect_x = c.active ? (-sh / eh + 0.5) * 4000 : 2000.0;
        EXPECT_NEAR(o[0].x, expect_x, 1e-6) << c.left << " " << c.bottom;
        // Vertically the window is centred on the crop's middle, 10 degrees down.
        const double ev = c.active ? (c.bottom - c.top) * kVfov : kVfov;
        const double sp = c.active ? -((c.top + c.bottom) / 2 - 0.5) * kVfov : 0.0;
        const double relp = -std::atan(100 / ground) / kRad - (sp - 10);
        EXPECT_NEAR(o[0].y, (0.5 - relp / ev) * 3000, 1e-6) << c.top << " " << c.bottom;
    }
}

TEST(FovModel, PlacesOutsideTheFrameAreDropped) {
    FovCamera cam = fov_camera(camera(40, -3.7, 100, -3.4, -90));  // heading correction cancelled
    const double half = kHfov / 2;
    // Straight below: 90 degrees of depression, so pitch -90 centres it vertically.
    const PoiInput below{"below", "Below", 40, -3.7};
    const std::vector<PoiInput> pois = {
        place_at(cam, "edge-right", half - 1e-9, 50),
        place_at(cam, "past-right", half + 0.5, 50),  // inside the 5 degree margin, outside the frame
        below,
        place_at(cam, "edge-left", 360 - half + 1e-9, 50),
        place_at(cam, "far-left", 360 - half - 8, 50),
    };
    auto out = project_pois(cam, pois);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].id, "edge-right");
    EXPECT_NEAR(out[0].x, 4000, 1e-6);
    EXPECT_EQ(out[1].id, "below");
    EXPECT_NEAR(out[1].y, 1500, 1e-9);
    EXPECT_EQ(out[1].distance, 100.0);
    EXPECT_EQ(out[2].id, "edge-left");
    EXPECT_NEAR(out[2].x, 0, 1e-6);

    // Vertically: the window is vfov high with a 10 degree margin, then the frame test.
    cam.gimbal_pitch = -30;
    const double depth_for = 100 / std::tan((30 + kVfov / 2 + 0.5) * kRad);  // just below the bottom edge
    EXPECT_TRUE(project_pois(cam, {place_at(cam, "low", 0, depth_for)}).empty());
    EXPECT_EQ(project_pois(cam, {place_at(cam, "mid", 0, 100 / std::tan(30 * kRad))}).size(), 1u);
}

TEST(FovModel, UnprojectionLimits) {
    const FovCamera base = fov_camera(camera(48.85, 2.35, 100, 20, -30));
    auto centre = unproject_pixel_to_gps(base, 2000, 1500);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(ground_distance(48.85, 2.35, centre->lat, centre->lon), 100 / std::tan(30 * kRad), 1e-6);
    // Spherical bearing of a point placed by ellipsoidal degree lengths: close, not exact.
    EXPECT_NEAR(initial_bearing(48.85, 2.35, centre->lat, centre->lon), 23.4, 0.2);

    struct Case {
        double pitch;
        bool found;
        double metres;
    } cases[] = {
        {-0.05, false, 0},
        {-0.1, false, 0},
        {-0.2, true, 100 / std::tan(0.2 * kRad)},  // about 28.6 km
        {5, false, 0},
    };
    for (const auto& c : cases) {
        FovCamera cam = base;
        cam.gimbal_pitch = c.pitch;
        auto p = unproject_pixel_to_gps(cam, 2000, 1500);
        ASSERT_EQ(p.has_value(), c.found) << c.pitch;
        if (p) {
            EXPECT_NEAR(ground_distance(48.85, 2.35, p->lat, p->lon), c.metres, 1e-6) << c.pitch;
        }
    }
    // Beyond 200 km: a ray 0.1 degree below the horizon from 400 m up.
    FovCamera high = base;
    high.altitude = 400;
    high.gimbal_pitch = -0.11;
    EXPECT_FALSE(unproject_pixel_to_gps(high, 2000, 1500));
    EXPECT_FALSE(unproject_pixel_to_gps(base, std::nan(""), 1500));
    // A frame without width has no heading for any click: no position rather than [NaN, NaN].
    FovCamera empty = base;
    empty.image_width = 0;
    EXPECT_FALSE(unproject_pixel_to_gps(empty, 0, 2000));
}

TEST(FovModel, CalibrationOffsetsPutTheAnchorOnTheClick) {
    FovCamera cropped = fov_camera(camera(-33.86, 151.21, 110, 200, -40));
    cropped.crop_left = 0.15;
    cropped.crop_right = 0.85;
    cropped.crop_top = 0.2;
    cropped.crop_bottom = 0.95;
    cropped.image_width = 2800;
    cropped.image_height = 2250;
    const FovCamera cams[] = {fov_camera(camera(47.37, 8.54, 90, 355, -25)), cropped,
                              fov_camera(camera(64.1, -21.9, 300, 90, -60))};
    for (const FovCamera& cam : cams) {
        for (double bearing_off : {-20.0, 0.0, 15.0}) {
            for (double fx : {0.1, 0.5, 0.9}) {
                for (double fy : {0.15, 0.6, 0.95}) {
                    const PoiInput a = place_at(cam, "a", std::fmod(cam.gimbal_yaw + bearing_off + 360, 360), 400);
                    const double x = fx * cam.image_width, y = fy * cam.image_height;
                    const CalibrationResult r = calculate_anchor_calibration(cam, a.lat, a.lon, x, y);
                    EXPECT_TRUE(r.solved);
                    FovCamera fixed = cam;
                    fixed.yaw_offset = r.yaw_offset;
                    fixed.pitch_offset = r.pitch_offset;
                    auto out = project_pois(fixed, {a});
                    ASSERT_EQ(out.size(), 1u);
                    EXPECT_NEAR(out[0].x, x, 1e-6);
                    EXPECT_NEAR(out[0].y, y, 1e-6);
                    EXPECT_EQ(r.distance, out[0].distance);
                    EXPECT_EQ(r.bearing, out[0].bearing);
                }
            }
        }
    }
}

TEST(FovModel, CalibrationAnswersForAnyAnchor) {
    const FovCamera cam = fov_camera(camera(0, 0, 100, 30, -20));
    const PoiInput ahead = place_at(cam, "a", 75, 500);
    const CalibrationResult centred = calculate_anchor_calibration(cam, ahead.lat, ahead.lon, 2000, 1500);
    EXPECT_NEAR(centred.yaw_offset, 75 - 30 - 3.4, 1e-9);
    EXPECT_TRUE(centred.solved);

    // Behind the camera: still an answer, the offset wrapped into [-180, 180).
    const PoiInput behind = place_at(cam, "b", 250, 500);
    const CalibrationResult back = calculate_anchor_calibration(cam, behind.lat, behind.lon, 2000, 1500);
    EXPECT_TRUE(back.solved);
    EXPECT_NEAR(back.yaw_offset, 250 - 30 - 3.4 - 360, 1e-9);

    // A frame without size gives nothing to correct with.
    FovCamera empty = cam;
    empty.image_width = 0;
    const CalibrationResult none = calculate_anchor_calibration(empty, ahead.lat, ahead.lon, 0, 1500);
    EXPECT_FALSE(none.solved);
    EXPECT_EQ(none.yaw_offset, 0.0);
    EXPECT_NEAR(none.bearing, 75, 1e-6);
}

}  // namespace
