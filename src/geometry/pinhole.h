// The pinhole camera model: the camera in a local east-north-up frame over a
// flat ground plane (111320 m per degree), projecting into the displayed frame
// of the photo with its crop and rotation.
#pragma once

#include <optional>

#include "geometry/records.h"

namespace vel::geometry {

struct PinholeCamera {
    double lat = 0, lon = 0;
    double altitude = 0;
    double yaw = 0, pitch = 0;
    double fx = 0, fy = 0;
    double cx = 0, cy = 0;
    double width = 0, height = 0;
    double rotation = 0;
};

struct PinholeProjection {
    double x = 0, y = 0;
    double distance = 0;  // horizontal metres
    double bearing = 0;   // [0, 360)
    bool visible = false;
};

struct Pose {
    double yaw = 0, pitch = 0;
};

// None when the focal length, sensor width or frame size is zero or not finite.
std::optional<PinholeCamera> derive_pinhole_camera(const CameraValues& v);

// None when the point lies behind or beside the camera.
std::optional<PinholeProjection> project_pinhole_point(const PinholeCamera& cam, double lat, double lon,
                                                       double height);

// None when the ray misses the ground, grazes the horizon or lands beyond 20 km.
std::optional<LatLon> unproject_pinhole_pixel(const PinholeCamera& cam, double x, double y);

// Heading and pitch that put the anchor on pixel (x, y), started from the
// camera's own pose; none when the solve fails or leaves the windows (the
// heading may lie within its window of `alt_yaw` instead), and none when the
// anchor's other exactly fitting pose lies within the windows (or within what
// the readings can be off by) too: one anchor cannot tell which is true.
std::optional<Pose> solve_pinhole_pose_from_anchor(const PinholeCamera& cam, double x, double y,
                                                   double anchor_lat, double anchor_lon, double yaw_window,
                                                   double pitch_window,
                                                   std::optional<double> alt_yaw = std::nullopt);

}  // namespace vel::geometry
