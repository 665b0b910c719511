// Both camera models against GeographicLib on the WGS 84 ellipsoid. The models
// are flat approximations, so the tolerances are theirs (well under a percent
// at these ranges); what this catches is east/north swaps, sign errors and
// wrong degree conversions, which miss by far more.
#include <algorithm>
#include <cmath>
#include <vector>

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#include <gtest/gtest.h>

#include "geometry/fov_model.h"
#include "geometry/pinhole.h"
#include "support.h"

namespace {

using namespace vel::geometry;
using namespace geometry_test;
using GeographicLib::Geodesic;
using GeographicLib::LocalCartesian;

struct Pixel {
    double x, y;
};

// Where an ideal camera sees a place, from the place's east-north-up offset on
// the ellipsoid: turn the world by the heading, then tilt it by the pitch.
std::optional<Pixel> reference_pixel(const CameraValues& v, const PinholeCamera& cam, double lat, double lon) {
    LocalCartesian local(v.drone_lat, v.drone_lon, 0);  // WGS 84
    double e, n, u;
    local.Forward(lat, lon, 0, e, n, u);
    u -= v.altitude;
    const double yaw = cam.yaw * kRad, pitch = cam.pitch * kRad;
    const double right = e * std::cos(yaw) - n * std::sin(yaw);
    const double ahead = e * std::sin(yaw) + n * std::cos(yaw);
    const double depth = ahead * std::cos(pitch) + u * std::sin(pitch);
    const double up = -ahead * std::sin(pitch) + u * std::cos(pitch);
    if (depth <= 0) return std::nullopt;
    return Pixel{cam.cx + cam.fx * right / depth, cam.cy - cam.fy * up / depth};
}

std::vector<CameraValues> cameras() {
    return {camera(0.3, 32.5, 100, 0, -90), camera(47.37, 8.54, 120, 30, -30), camera(-33.86, 151.21, 95, 215, -50),
            camera(64.14, -21.94, 200, 290, -20), camera(-0.2, -78.5, 150, 135, -60)};
}

TEST(GeometryReference, PinholeAgreesWithTheEllipsoid) {
    const Geodesic& geod = Geodesic::WGS84();
    int compared = 0;
    for (const CameraValues& v : cameras()) {
        const PinholeCamera cam = *derive_pinhole_camera(v);
        for (double rel : {-30.0, -10.0, 0.0, 12.0, 33.0}) {
            for (double metres : {60.0, 250.0, 700.0}) {
                double lat, lon;
                geod.Direct(v.drone_lat, v.drone_lon, v.gimbal_yaw + rel, metres, lat, lon);
                const auto want = reference_pixel(v, cam, lat, lon);
                const auto got = project_pinhole_point(cam, lat, lon, 0);
                ASSERT_EQ(got.has_value(), want.has_value());
                if (!got) continue;
                ++compared;
                EXPECT_NEAR(got->distance, metres, 0.008 * metres);
                EXPECT_NEAR(wrap_difference(got->bearing, v.gimbal_yaw + rel), 0, 0.4);
                // Pixels: within 1% of their offset from the principal point.
                const double off = std::hypot(want->x - cam.cx, want->y - cam.cy);
                EXPECT_NEAR(got->x, want->x, 1 + 0.01 * off) << v.drone_lat << " " << rel << " " << metres;
                EXPECT_NEAR(got->y, want->y, 1 + 0.01 * off) << v.drone_lat << " " << rel << " " << metres;

                // The ideal camera's pixel, unprojected, lands near the place.
                const auto back = unproject_pinhole_pixel(cam, want->x, want->y);
                if (!back) continue;
                double miss;
                geod.Inverse(lat, lon, back->lat, back->lon, miss);
                EXPECT_LT(miss, 0.01 * metres) << v.drone_lat << " " << rel << " " << metres;
            }
        }
    }
    EXPECT_GT(compared, 50);
}

TEST(GeometryReference, FieldOfViewAgreesWithTheEllipsoid) {
    const Geodesic& geod = Geodesic::WGS84();
    for (const CameraValues& v : cameras()) {
        const FovCamera cam = fov_camera(v);
        std::vector<PoiInput> pois;
        std::vector<double> bearings, metres;
        for (double rel : {-25.0, 0.0, 20.0}) {
            // Ranges that look down near the centre of the frame.
            const double centre_range = v.altitude / std::tan(std::min(-v.gimbal_pitch, 60.0) * kRad);
            for (double m : {0.8 * centre_range, 1.25 * centre_range}) {
                double lat, lon;
                geod.Direct(v.drone_lat, v.drone_lon, v.gimbal_yaw + 3.4 + rel, m, lat, lon);
                pois.push_back(PoiInput{std::to_string(pois.size()), "", lat, lon});
                bearings.push_back(v.gimbal_yaw + 3.4 + rel);
                metres.push_back(m);
            }
        }
        const auto projected = project_pois(cam, pois);
        EXPECT_GE(projected.size(), v.gimbal_pitch < -80 ? 0u : 2u) << v.drone_lat;
        for (const ProjectedPoi& p : projected) {
            const size_t i = std::stoul(p.id);
            EXPECT_NEAR(wrap_difference(p.bearing, bearings[i]), 0, 0.25);
            EXPECT_NEAR(std::sqrt(p.distance * p.distance - v.altitude * v.altitude), metres[i], 0.002 * metres[i]);
            // Horizontal pixel offsets are linear in the heading difference.
            const double rel = wrap_difference(bearings[i], v.gimbal_yaw + 3.4);
            EXPECT_NEAR(p.x, (rel / cam.hfov + 0.5) * cam.image_width, 0.25 / cam.hfov * cam.image_width);
        }

        // A click unprojects along its heading, at the range of its depression.
        for (double fx : {0.2, 0.5, 0.8}) {
            const double fy = v.gimbal_pitch < -80 ? 0.3 : 0.7;  // past the nadir nothing is found
            const auto g = unproject_pixel_to_gps(cam, fx * cam.image_width, fy * cam.image_height);
            const double pitch = v.gimbal_pitch + (0.5 - fy) * cam.vfov;
            ASSERT_TRUE(g) << v.drone_lat;
            double s12, azi1, azi2;
            geod.Inverse(v.drone_lat, v.drone_lon, g->lat, g->lon, s12, azi1, azi2);
            EXPECT_NEAR(wrap_difference(azi1, v.gimbal_yaw + 3.4 + (fx - 0.5) * cam.hfov), 0, 0.25) << v.drone_lat;
            const double range = v.altitude / std::tan(-pitch * kRad);
            EXPECT_NEAR(s12, range, 0.002 * range) << v.drone_lat;
        }
    }
}

}  // namespace
