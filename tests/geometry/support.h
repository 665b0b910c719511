// Cameras and places shared by the geometry tests.
#pragma once

#include <cmath>
#include <future>
#include <memory>
#include <string>

#include "commands/dispatch.h"
#include "geometry/records.h"
#include "shell/headless.h"

namespace geometry_test {

using vel::geometry::CameraValues;

constexpr double kFlatMetresPerDegree = 111320.0;
constexpr double kRad = 0.017453292519943295;

// 1" sensor, 8.8 mm lens, 4000 x 3000 frame: fx = 2666.67 px, fy = 3000 px.
inline CameraValues camera(double lat, double lon, double altitude, double yaw, double pitch) {
    CameraValues c;
    c.drone_lat = lat;
    c.drone_lon = lon;
    c.altitude = altitude;
    c.gimbal_yaw = yaw;
    c.gimbal_pitch = pitch;
    c.image_width = 4000;
    c.image_height = 3000;
    c.sensor_width = 13.2;
    c.sensor_height = 8.8;
    c.focal_length = 8.8;
    return c;
}

// a - b as an angle in [-180, 180], computed independently of the code under test.
inline double wrap_difference(double a, double b) { return std::remainder(a - b, 360.0); }

// A place `east` and `north` metres from the camera in the flat local frame.
struct Place {
    double lat, lon;
};
inline Place offset_flat(const CameraValues& c, double east, double north) {
    return Place{c.drone_lat + north / kFlatMetresPerDegree,
                 c.drone_lon + east / (std::cos(c.drone_lat * kRad) * kFlatMetresPerDegree)};
}

// Runs a command through the application's own table, as the shell would.
struct Answer {
    bool ok;
    vel::json::Ordered value;
};

inline Answer run_command(const std::string& name, const std::string& args) {
    static auto app = std::make_shared<vel::shell::HeadlessApp>();
    auto doc = vel::json::Document::parse(args);
    if (!doc) return Answer{false, "unparsable test input: " + doc.error()};
    auto promise = std::make_shared<std::promise<vel::commands::Reply>>();
    vel::commands::Invocation inv{name, std::move(*doc), app, nullptr,
                                  vel::commands::Responder(
                                      [promise](vel::commands::Reply r) { promise->set_value(std::move(r)); })};
    if (!vel::commands::invoke_handler(inv)) return Answer{false, "not handled"};
    auto reply = promise->get_future().get();
    return Answer{reply.ok, reply.value};
}

// The params object of a request for camera `c` (offsets and crop included when set).
inline vel::json::Ordered camera_json(const CameraValues& c) {
    vel::json::Ordered o = vel::json::Ordered::object();
    o["drone_lat"] = c.drone_lat;
    o["drone_lon"] = c.drone_lon;
    o["altitude"] = c.altitude;
    o["gimbal_yaw"] = c.gimbal_yaw;
    o["gimbal_pitch"] = c.gimbal_pitch;
    o["image_width"] = c.image_width;
    o["image_height"] = c.image_height;
    o["sensor_width"] = c.sensor_width;
    o["sensor_height"] = c.sensor_height;
    o["focal_length"] = c.focal_length;
    auto put = [&](const char* k, const std::optional<double>& v) {
        if (v) o[k] = *v;
    };
    put("yaw_offset", c.yaw_offset);
    put("pitch_offset", c.pitch_offset);
    put("crop_left", c.crop_left);
    put("crop_top", c.crop_top);
    put("crop_right", c.crop_right);
    put("crop_bottom", c.crop_bottom);
    put("crop_angle", c.crop_angle);
    return o;
}

}  // namespace geometry_test
