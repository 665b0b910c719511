// The pinhole camera: derivation from request values, projection, unprojection
// and the pose solve from one anchor.
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "geometry/pinhole.h"
#include "support.h"

namespace {

using namespace vel::geometry;
using namespace geometry_test;

// Tests the pinhole camera in the order its steps depend on each other. Request values become a
// camera, known flat offsets project to pixels worked out by hand, and pixels go to the ground and
// back. Then an anchor placed by a known true camera goes to the pose solve together with a
// misread heading and pitch. Since anchors are made by the unprojection, a pose failure that comes
// with a round-trip failure is best traced from the round trip.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ASSERT cannot be used in a function that returns a value, so a refusal is recorded with EXPECT
// and the caller goes on with a default camera instead of an empty optional.
PinholeCamera derive(const CameraValues& v) {
    auto cam = derive_pinhole_camera(v);
    EXPECT_TRUE(cam);
    return cam ? *cam : PinholeCamera{};
}

TEST(PinholeCamera, DerivationNeedsFocalSensorAndFrame) {
    struct Case {
        const char* what;
        double CameraValues::*field;
        double value;
    } refused[] = {
        {"focal length 0", &CameraValues::focal_length, 0},
        {"image height 0", &CameraValues::image_height, 0},
        {"image width infinite", &CameraValues::image_width, kInf},
        {"sensor width NaN", &CameraValues::sensor_width, kNaN},
    };
    // Each pass starts again from a camera that derives, so the one field overwritten through the
    // member pointer is the sole cause of the refusal.
    for (const auto& c : refused) {
        CameraValues v = camera(0, 0, 100, 0, -90);
        v.*c.field = c.value;
        EXPECT_FALSE(derive_pinhole_camera(v)) << c.what;
    }

    CameraValues v = camera(10, 20, 100, 30, -45);
    const PinholeCamera full = derive(v);
    // Half the frame over half the sensor per focal length: 13.2 / 2 / 8.8 = 0.75 gives fx =
    // 2666.67, and 8.8 / 2 / 8.8 = 0.5 gives fy = 3000.
    EXPECT_NEAR(full.fx, 2000.0 / 0.75, 1e-9);
    EXPECT_NEAR(full.fy, 1500.0 / 0.5, 1e-9);
    EXPECT_EQ(full.cx, 2000.0);
    EXPECT_EQ(full.cy, 1500.0);

    v.sensor_height = 0;  // unknown: a 4:3 sensor is assumed
    // At 4:3 a sensor 13.2 wide is 9.9 high, so the ratio is 0.5625 and fy becomes 2666.67, equal
    // to fx in this 4:3 frame.
    EXPECT_NEAR(derive(v).fy, 1500.0 / (0.75 * 0.75), 1e-9);

    // Half the photo's width shown in a 2000 px frame: the photo is 4000 frame px wide.
    v = camera(10, 20, 100, 30, -45);
    // The optical axis stays at the middle of the whole photo, (0.5 - 0.25) * 4000 = 1000 px from
    // the crop's left edge. Offsets add to the reading: 30 + 2.5 = 32.5 and -45 - 1 = -46.
    v.crop_left = 0.25;
    v.crop_right = 0.75;
    v.image_width = 2000;
    v.yaw_offset = 2.5;
    v.pitch_offset = -1;
    v.crop_angle = 12;
    const PinholeCamera cropped = derive(v);
    EXPECT_NEAR(cropped.fx, full.fx, 1e-9);
    EXPECT_EQ(cropped.cx, 1000.0);
    EXPECT_EQ(cropped.yaw, 32.5);
    EXPECT_EQ(cropped.pitch, -46.0);
    EXPECT_EQ(cropped.rotation, 12.0);
}

TEST(PinholeCamera, WorkedProjections) {
    const CameraValues north_up = camera(0, 0, 100, 0, -90);
    const CameraValues east_up = camera(0, 0, 100, 90, -90);
    CameraValues turned = north_up;  // frame turned a quarter clockwise
    // The turn acts on offsets already scaled to pixels. The 266.67 px right of centre for 10 m
    // east end up above it at the same length, and the 300 px above it for north end up on the
    // left.
    turned.crop_angle = 90;
    // East and north are metres from the camera. The oblique axis meets the ground 120 / tan 30 =
    // 207.85 m out, which the heading of 30 splits into 103.92 m east and 180 m north.
    struct Case {
        const char* what;
        CameraValues cam;
        double east, north;
        double x, y;
    } cases[] = {
        {"nadir, 10 m east", north_up, 10, 0, 2000 + 2000.0 / 0.75 * 0.1, 1500},
        {"nadir, 10 m north", north_up, 0, 10, 2000, 1200},
        {"nadir, straight below", north_up, 0, 0, 2000, 1500},
        {"nadir facing east, 10 m east", east_up, 10, 0, 2000, 1200},
        {"nadir facing east, 10 m north", east_up, 0, 10, 2000 - 2000.0 / 0.75 * 0.1, 1500},
        {"nadir, frame turned, 10 m east", turned, 10, 0, 2000, 1500 - 2000.0 / 0.75 * 0.1},
        {"nadir, frame turned, 10 m north", turned, 0, 10, 2000 - 300, 1500},
        // On the optical axis of an oblique camera: the principal point.
        {"oblique, on axis", camera(47.5, 8.5, 120, 30, -30), 120 / std::tan(30 * kRad) * std::sin(30 * kRad),
         120 / std::tan(30 * kRad) * std::cos(30 * kRad), 2000, 1500},
    };
    for (const auto& c : cases) {
        const PinholeCamera cam = derive(c.cam);
        const Place p = offset_flat(c.cam, c.east, c.north);
        auto pr = project_pinhole_point(cam, p.lat, p.lon, 0.0);
        ASSERT_TRUE(pr) << c.what;
        EXPECT_NEAR(pr->x, c.x, 1e-6) << c.what;
        EXPECT_NEAR(pr->y, c.y, 1e-6) << c.what;
        EXPECT_TRUE(pr->visible) << c.what;
        // Distance runs along the ground: on the oblique axis it is 207.85 m, not the 240 m along
        // the ray.
        EXPECT_NEAR(pr->distance, std::hypot(c.east, c.north), 1e-6) << c.what;
    }

    // Bearings clockwise from north; behind the camera there is no projection,
    // outside the frame there is one that is not visible.
    const CameraValues oblique = camera(-33.9, 151.2, 80, 0, -20);
    const PinholeCamera cam = derive(oblique);
    // The depth along an axis 20 degrees down is -100 * cos 20 + 80 * sin 20, about -67 m, so this
    // place is behind the camera although it lies below it.
    const Place behind = offset_flat(oblique, 0, -100);
    EXPECT_FALSE(project_pinhole_point(cam, behind.lat, behind.lon, 0.0));
    const Place aside = offset_flat(oblique, 400, 150);
    auto side = project_pinhole_point(cam, aside.lat, aside.lon, 0.0);
    ASSERT_TRUE(side);
    EXPECT_FALSE(side->visible);
    EXPECT_GT(side->x, 4000.0);
    EXPECT_NEAR(side->bearing, std::atan2(400, 150) / kRad, 1e-8);
    const Place west = offset_flat(oblique, -50, 200);
    auto w = project_pinhole_point(cam, west.lat, west.lon, 0.0);
    ASSERT_TRUE(w);
    // Bearings west of north come out near 360, not negative: atan2(-50, 200) is -14.04 degrees,
    // expected here as 345.96.
    EXPECT_NEAR(w->bearing, 360 + std::atan2(-50, 200) / kRad, 1e-8);
    EXPECT_LT(w->x, 2000.0);
}

TEST(PinholeCamera, ProjectThenUnprojectReturnsThePlace) {
    struct Cam {
        const char* what;
        CameraValues v;
    };
    CameraValues cropped = camera(-41.3, 174.8, 95, 215, -38);
    cropped.crop_left = 0.1;
    cropped.crop_top = 0.05;
    cropped.crop_right = 0.8;
    cropped.crop_bottom = 0.9;
    cropped.crop_angle = 12.5;
    cropped.image_width = 2800;
    cropped.image_height = 2550;
    CameraValues turned = camera(60.1, 24.9, 150, 350, -55);
    turned.crop_angle = -90;
    // The antimeridian is about 53 m east of this camera, while its axis, 27 degrees down from 60
    // m, meets the ground about 118 m out. Places near the middle of the frame thus have
    // longitudes close to -180.
    CameraValues antimeridian = camera(-16.8, 179.9995, 60, 80, -25);
    antimeridian.yaw_offset = 3;
    antimeridian.pitch_offset = -2;
    const Cam cams[] = {
        {"nadir", camera(0, 0, 100, 0, -90)},
        {"oblique", camera(47.5, 8.5, 120, 30, -30)},
        {"cropped and rotated", cropped},
        {"rotated a quarter turn", turned},
        {"across the antimeridian", antimeridian},
    };
    int checked = 0;
    for (const auto& c : cams) {
        const PinholeCamera cam = derive(c.v);
        for (double fx : {0.02, 0.3, 0.5, 0.77, 0.98}) {
            for (double fy : {0.03, 0.4, 0.6, 0.97}) {
                // Pixel -> ground -> pixel, and the place found -> pixel -> place.
                const double x = fx * cam.width, y = fy * cam.height;
                auto g = unproject_pinhole_pixel(cam, x, y);
                if (!g) continue;
                ++checked;
                auto pr = project_pinhole_point(cam, g->lat, g->lon, 0.0);
                ASSERT_TRUE(pr) << c.what;
                EXPECT_NEAR(pr->x, x, 1e-6) << c.what;
                EXPECT_NEAR(pr->y, y, 1e-6) << c.what;
                auto back = unproject_pinhole_pixel(cam, pr->x, pr->y);
                ASSERT_TRUE(back) << c.what;
                EXPECT_NEAR(back->lat, g->lat, 1e-9) << c.what;
                EXPECT_NEAR(back->lon, g->lon, 1e-9) << c.what;
                EXPECT_GE(back->lon, -180.0);
                EXPECT_LT(back->lon, 180.0);
            }
        }
    }
    // Pixels without ground under them are skipped above, so more than 60 of the 5 * 20 = 100 must
    // count, or a model that refused everything would pass.
    EXPECT_GT(checked, 60);
}

TEST(PinholeCamera, UnprojectionLimits) {
    const PinholeCamera nadir = derive(camera(12.5, -70.1, 100, 0, -90));
    auto below = unproject_pinhole_pixel(nadir, nadir.cx, nadir.cy);
    ASSERT_TRUE(below);
    EXPECT_NEAR(below->lat, 12.5, 1e-12);
    EXPECT_NEAR(below->lon, -70.1, 1e-12);

    // Clicks at the principal point make the camera's pitch the angle of the ray. The two limits
    // are tested apart: 1.5 degrees down from 100 m reaches the ground after only 3.8 km, so the
    // angle is what refuses it. The 3 degree rays are steep enough, and altitudes of about 1074
    // and 1022 m put their ground on either side of 20 km.
    struct Case {
        const char* what;
        double altitude, pitch;
        double x, y;
        bool found;
    } cases[] = {
        {"1.5 degrees below the horizon", 100, -1.5, 2000, 1500, false},
        {"2.5 degrees below the horizon", 100, -2.5, 2000, 1500, true},
        {"above the horizon", 100, 10, 2000, 1500, false},
        {"ground 20.5 km away", 20500 * std::tan(3 * kRad), -3, 2000, 1500, false},
        {"ground 19.5 km away", 19500 * std::tan(3 * kRad), -3, 2000, 1500, true},
        {"not a number", 100, -45, kNaN, 1500, false},
        {"infinite", 100, -45, 2000, kInf, false},
    };
    for (const auto& c : cases) {
        const PinholeCamera cam = derive(camera(12.5, -70.1, c.altitude, 0, c.pitch));
        EXPECT_EQ(unproject_pinhole_pixel(cam, c.x, c.y).has_value(), c.found) << c.what;
    }
}

// The pixel where the true camera sees the ground under pixel (x, y).
struct Anchor {
    Place place;
    double x, y;
};
// Unprojecting through the true camera gives a place that this camera sees at exactly (x, y), so
// the pose to be found is known. The 0, 0 place only stands in after a recorded failure.
Anchor anchor_seen_by(const CameraValues& truth, double x, double y) {
    auto g = unproject_pinhole_pixel(derive(truth), x, y);
    EXPECT_TRUE(g);
    return Anchor{g ? Place{g->lat, g->lon} : Place{0, 0}, x, y};
}

TEST(PinholeCamera, PoseSolveRecoversHeadingAndPitch) {
    CameraValues cropped = camera(51.5, -0.12, 140, 300, -35);
    cropped.crop_left = 0.2;
    cropped.crop_right = 0.9;
    cropped.crop_top = 0.1;
    cropped.image_width = 2800;
    cropped.image_height = 2700;
    cropped.crop_angle = -7;
    // In the case across north the camera heads 2 degrees, but x = 800 is left of centre, which
    // puts the anchor at a bearing of about 336. The solve has to take heading differences across
    // 0.
    struct Case {
        const char* what;
        CameraValues truth;
        double x, y;
        double yaw_error, pitch_error;  // gimbal reading minus truth
    } cases[] = {
        {"small correction", camera(47.3, 8.5, 120, 47.3, -35), 3100, 2200, -7.25, 3},
        {"across north", camera(47.3, 8.5, 120, 2, -50), 800, 400, 9, -4},
        {"cropped and rotated frame", cropped, 600, 2100, 12, 5},
        {"nearly nadir", camera(-22.9, -43.2, 80, 135, -85), 2500, 1000, -20, 1.5},
    };
    for (const auto& c : cases) {
        const Anchor a = anchor_seen_by(c.truth, c.x, c.y);
        CameraValues reading = c.truth;
        reading.gimbal_yaw += c.yaw_error;
        reading.gimbal_pitch += c.pitch_error;
        const PinholeCamera cam = derive(reading);
        auto pose = solve_pinhole_pose_from_anchor(cam, a.x, a.y, a.place.lat, a.place.lon, 180, 30);
        ASSERT_TRUE(pose) << c.what;
        EXPECT_NEAR(wrap_difference(pose->yaw, c.truth.gimbal_yaw), 0.0, 1e-4) << c.what;
        EXPECT_NEAR(pose->pitch, c.truth.gimbal_pitch, 1e-4) << c.what;

        // With the solved pose the anchor lands on the clicked pixel.
        PinholeCamera solved = cam;
        solved.yaw = pose->yaw;
        solved.pitch = pose->pitch;
        auto pr = project_pinhole_point(solved, a.place.lat, a.place.lon, 0.0);
        ASSERT_TRUE(pr) << c.what;
        EXPECT_NEAR(pr->x, a.x, 1e-3) << c.what;
        EXPECT_NEAR(pr->y, a.y, 1e-3) << c.what;
    }
}

TEST(PinholeCamera, PoseSolveRefusals) {
    // Anchor within a metre of the camera.
    const PinholeCamera low = derive(camera(0, 0, 0.5, 0, -90));
    EXPECT_FALSE(solve_pinhole_pose_from_anchor(low, 2000, 1500, 0, 0, 180, 30));

    // The true pose lies 31 degrees of pitch (or 60 of heading) from the reading.
    const CameraValues truth = camera(35.6, 139.7, 100, 10, -60);
    const Anchor a = anchor_seen_by(truth, 2400, 1700);
    // The cases bracket each window. Truth -60 read as -29 needs 31 degrees of pitch, refused at
    // 30 and solved at 32; 60 degrees of heading is refused at 45 and solved at 61. The -60 case
    // shows that the heading window reaches to both sides.
    struct Case {
        double yaw_error, pitch_error, yaw_window, pitch_window;
        bool solved;
    } cases[] = {
        {0, 31, 180, 30, false},
        {0, 31, 180, 32, true},
        {60, 0, 45, 30, false},
        {60, 0, 61, 30, true},
        {-60, 0, 61, 30, true},
    };
    for (const auto& c : cases) {
        CameraValues reading = truth;
        reading.gimbal_yaw += c.yaw_error;
        reading.gimbal_pitch += c.pitch_error;
        auto pose = solve_pinhole_pose_from_anchor(derive(reading), a.x, a.y, a.place.lat, a.place.lon,
                                                   c.yaw_window, c.pitch_window);
        EXPECT_EQ(pose.has_value(), c.solved) << c.yaw_error << " " << c.pitch_error << " " << c.yaw_window;
        if (pose) {
            EXPECT_NEAR(pose->pitch, -60.0, 1e-4);
        }
    }

    // A click with no numbers in it.
    const PinholeCamera cam = derive(truth);
    EXPECT_FALSE(solve_pinhole_pose_from_anchor(cam, kNaN, 1700, a.place.lat, a.place.lon, 180, 30));
}

// One anchor fits two poses exactly: the pitch has a mirror root. Looking
// straight down from 100 m at a point 33 m away, the true pose (6, -92) and
// its mirror (-42.4, -76.6) both lie within 45 and 30 degrees of the reading
// (0, -90): no answer then. Within 12 and 8 only the true pose is in reach.
TEST(PinholeCamera, PoseSolveRefusesAnAnchorThatFitsTwoPoses) {
    const CameraValues truth = camera(0, 0, 100, 6, -92);
    const Anchor a = anchor_seen_by(truth, 1200, 1800);
    const PinholeCamera reading = derive(camera(0, 0, 100, 0, -90));

    // Shows first that the ambiguity is real: both poses put the anchor on the clicked pixel. The
    // mirror's angles are rounded to three decimals, hence the tolerance of a whole pixel.
    for (const Pose mirror : {Pose{6, -92}, Pose{-42.404, -76.579}}) {
        PinholeCamera c = reading;
        c.yaw = mirror.yaw;
        c.pitch = mirror.pitch;
        auto pr = project_pinhole_point(c, a.place.lat, a.place.lon, 0.0);
        ASSERT_TRUE(pr);
        EXPECT_LT(std::hypot(pr->x - 1200, pr->y - 1800), 1.0) << mirror.yaw;
    }

    // The mirror is 42.4 degrees of heading and 13.4 of pitch from the reading, the truth 6 and 2.
    // With a second heading of -40 the mirror is only 2.4 degrees off, and a pitch window of 14
    // admits it, so two poses fit again. A pitch window of 12 shuts it out even where the heading
    // window of 45 would not.
    struct Case {
        double yaw_window, pitch_window;
        std::optional<double> alt_yaw;
        bool solved;
    } cases[] = {
        {45, 30, std::nullopt, false},
        {12, 8, std::nullopt, true},
        // The mirror is 42 degrees off: beyond what a reading may be off by (20).
        {19, 8, std::nullopt, true},
        // A second heading near the mirror brings it within reach.
        {12, 14, -40.0, false},
        // The mirror's pitch is 13 degrees above the reading.
        {45, 12, std::nullopt, true},
    };
    for (const auto& c : cases) {
        auto pose = solve_pinhole_pose_from_anchor(reading, a.x, a.y, a.place.lat, a.place.lon, c.yaw_window,
                                                   c.pitch_window, c.alt_yaw);
        EXPECT_EQ(pose.has_value(), c.solved) << c.yaw_window << " " << c.pitch_window;
        if (pose) {
            EXPECT_NEAR(pose->yaw, 6, 1e-5);
            EXPECT_NEAR(pose->pitch, -92, 1e-5);
        }
    }
}

}  // namespace
