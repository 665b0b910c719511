// Records of the three geometry commands: what the interface sends (camera
// values read from the photo's metadata plus the user's corrections and crop)
// and what they answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/document.h"
#include "json/read.h"

namespace vel::geometry {

struct PoiInputJs {
    std::string id;
    std::string name;
    double lat = 0;
    double lon = 0;

    static const json::RecordSpec<PoiInputJs>& record_spec();
};

// The camera values every request carries, as both camera models take them:
// the block the three request records share. Offsets are empty for
// calibration requests (they are what it computes).
struct CameraValues {
    double drone_lat = 0, drone_lon = 0, altitude = 0;
    double gimbal_yaw = 0, gimbal_pitch = 0;
    double image_width = 0, image_height = 0;
    double sensor_width = 0, sensor_height = 0, focal_length = 0;
    std::optional<double> yaw_offset, pitch_offset;
    std::optional<double> crop_left, crop_top, crop_right, crop_bottom, crop_angle;
};

struct ProjectionParams : CameraValues {
    std::optional<std::string> projection_model;
    std::vector<PoiInputJs> pois;

    static const json::RecordSpec<ProjectionParams>& record_spec();
};

struct UnprojectParams : CameraValues {
    std::optional<std::string> projection_model;
    double click_x = 0, click_y = 0;

    static const json::RecordSpec<UnprojectParams>& record_spec();
};

// Reads no offsets: they stay empty.
struct CalibrationParams : CameraValues {
    std::optional<std::string> projection_model;
    double anchor_lat = 0, anchor_lon = 0;
    double click_x = 0, click_y = 0;
    std::optional<double> flight_yaw;

    static const json::RecordSpec<CalibrationParams>& record_spec();
};

CameraValues camera_values(const ProjectionParams& p);
CameraValues camera_values(const UnprojectParams& p);
CameraValues camera_values(const CalibrationParams& p);

// Only "v2", exactly, selects the pinhole model.
bool selects_pinhole(const std::optional<std::string>& projection_model);

// A position on the map, decimal degrees.
struct LatLon {
    double lat = 0, lon = 0;
};

struct ProjectedPoi {
    std::string id;
    std::string name;
    double x = 0, y = 0;
    bool visible = false;
    double distance = 0;
    double bearing = 0;
};

struct CalibrationResult {
    double yaw_offset = 0;
    double pitch_offset = 0;
    double bearing = 0;
    double distance = 0;
    bool solved = false;
};

json::Ordered to_json(const ProjectedPoi& p);
json::Ordered to_json(const std::vector<ProjectedPoi>& list);
json::Ordered to_json(const CalibrationResult& r);

}  // namespace vel::geometry
