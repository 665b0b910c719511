// The field-of-view camera model: the displayed frame as an angular window in
// which pixel offsets are linear fractions of the fields of view. It is the
// model that stored projects were calibrated with, so its quirks (the fixed
// heading correction, single-fmod wraps, unwrapped longitude differences,
// slant distances) are kept exactly.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "geometry/records.h"

namespace vel::geometry {

struct FovCamera {
    double drone_lat = 0, drone_lon = 0;
    double altitude = 0;
    double gimbal_yaw = 0, gimbal_pitch = 0;
    double image_width = 0, image_height = 0;
    double hfov = 0, vfov = 0;  // degrees
    double yaw_offset = 0, pitch_offset = 0;
    double crop_left = 0, crop_top = 0, crop_right = 1, crop_bottom = 1;
};

struct PoiInput {
    std::string id;
    std::string name;
    double lat = 0, lon = 0;
};

// Metres per degree of latitude and of longitude at a latitude (ellipsoidal series).
struct DegreeLengths {
    double lat = 0, lon = 0;
};
DegreeLengths degree_lengths(double lat_deg);

// Initial great-circle bearing in [0, 360) from (lat1, lon1) to (lat2, lon2).
double initial_bearing(double lat1, double lon1, double lat2, double lon2);

// Horizontal distance with the degree lengths at lat1 (longitudes not wrapped).
double ground_distance(double lat1, double lon1, double lat2, double lon2);

// Fills the camera from request values; the fields of view come from the
// sensor and focal length, absent offsets and crop edges take their defaults.
FovCamera fov_camera(const CameraValues& v);

// The places inside the frame (edges included), in input order.
std::vector<ProjectedPoi> project_pois(const FovCamera& cam, const std::vector<PoiInput>& pois);

std::optional<LatLon> unproject_pixel_to_gps(const FovCamera& cam, double x, double y);

CalibrationResult calculate_anchor_calibration(const FovCamera& cam, double anchor_lat, double anchor_lon,
                                               double x, double y);

}  // namespace vel::geometry
