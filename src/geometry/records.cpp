#include "geometry/records.h"

namespace vel::geometry {

using json::optional;
using json::required;

namespace {
constexpr json::RecordOptions kRecordOptions{.reject_duplicates = true};

template <class P>
CameraValues common_values(const P& p) {
    CameraValues c;
    c.drone_lat = p.drone_lat;
    c.drone_lon = p.drone_lon;
    c.altitude = p.altitude;
    c.gimbal_yaw = p.gimbal_yaw;
    c.gimbal_pitch = p.gimbal_pitch;
    c.image_width = p.image_width;
    c.image_height = p.image_height;
    c.sensor_width = p.sensor_width;
    c.sensor_height = p.sensor_height;
    c.focal_length = p.focal_length;
    c.crop_left = p.crop_left;
    c.crop_top = p.crop_top;
    c.crop_right = p.crop_right;
    c.crop_bottom = p.crop_bottom;
    c.crop_angle = p.crop_angle;
    return c;
}
}  // namespace

const json::RecordSpec<PoiInputJs>& PoiInputJs::record_spec() {
    static const json::RecordSpec<PoiInputJs> spec("PoiInputJs", {
        required("id", &PoiInputJs::id),
        required("name", &PoiInputJs::name),
        required("lat", &PoiInputJs::lat),
        required("lon", &PoiInputJs::lon),
    }, kRecordOptions);
    return spec;
}

// Array forms: every position is required except the trailing crop_angle,
// which older interfaces do not send.
const json::RecordSpec<ProjectionParams>& ProjectionParams::record_spec() {
    using P = ProjectionParams;
    static const json::RecordSpec<P> spec("ProjectionParams", {
        optional("projection_model", &P::projection_model),
        required("pois", &P::pois),
        required("drone_lat", &P::drone_lat),
        required("drone_lon", &P::drone_lon),
        required("altitude", &P::altitude),
        required("gimbal_yaw", &P::gimbal_yaw),
        required("gimbal_pitch", &P::gimbal_pitch),
        required("image_width", &P::image_width),
        required("image_height", &P::image_height),
        required("sensor_width", &P::sensor_width),
        required("sensor_height", &P::sensor_height),
        required("focal_length", &P::focal_length),
        optional("yaw_offset", &P::yaw_offset),
        optional("pitch_offset", &P::pitch_offset),
        optional("crop_left", &P::crop_left),
        optional("crop_top", &P::crop_top),
        optional("crop_right", &P::crop_right),
        optional("crop_bottom", &P::crop_bottom),
        optional("crop_angle", &P::crop_angle).omittable(),
    }, kRecordOptions);
    return spec;
}

const json::RecordSpec<UnprojectParams>& UnprojectParams::record_spec() {
    using P = UnprojectParams;
    static const json::RecordSpec<P> spec("UnprojectParams", {
        optional("projection_model", &P::projection_model),
        required("click_x", &P::click_x),
        required("click_y", &P::click_y),
        required("drone_lat", &P::drone_lat),
        required("drone_lon", &P::drone_lon),
        required("altitude", &P::altitude),
        required("gimbal_yaw", &P::gimbal_yaw),
        required("gimbal_pitch", &P::gimbal_pitch),
        required("image_width", &P::image_width),
        required("image_height", &P::image_height),
        required("sensor_width", &P::sensor_width),
        required("sensor_height", &P::sensor_height),
        required("focal_length", &P::focal_length),
        optional("yaw_offset", &P::yaw_offset),
        optional("pitch_offset", &P::pitch_offset),
        optional("crop_left", &P::crop_left),
        optional("crop_top", &P::crop_top),
        optional("crop_right", &P::crop_right),
        optional("crop_bottom", &P::crop_bottom),
        optional("crop_angle", &P::crop_angle).omittable(),
    }, kRecordOptions);
    return spec;
}

const json::RecordSpec<CalibrationParams>& CalibrationParams::record_spec() {
    using P = CalibrationParams;
    static const json::RecordSpec<P> spec("CalibrationParams", {
        optional("projection_model", &P::projection_model),
        required("anchor_lat", &P::anchor_lat),
        required("anchor_lon", &P::anchor_lon),
        required("click_x", &P::click_x),
        required("click_y", &P::click_y),
        required("drone_lat", &P::drone_lat),
        required("drone_lon", &P::drone_lon),
        required("altitude", &P::altitude),
        required("gimbal_yaw", &P::gimbal_yaw),
        required("gimbal_pitch", &P::gimbal_pitch),
        optional("flight_yaw", &P::flight_yaw),
        required("image_width", &P::image_width),
        required("image_height", &P::image_height),
        required("sensor_width", &P::sensor_width),
        required("sensor_height", &P::sensor_height),
        required("focal_length", &P::focal_length),
        optional("crop_left", &P::crop_left),
        optional("crop_top", &P::crop_top),
        optional("crop_right", &P::crop_right),
        optional("crop_bottom", &P::crop_bottom),
        optional("crop_angle", &P::crop_angle).omittable(),
    }, kRecordOptions);
    return spec;
}

CameraValues camera_values(const ProjectionParams& p) {
    CameraValues c = common_values(p);
    c.yaw_offset = p.yaw_offset;
    c.pitch_offset = p.pitch_offset;
    return c;
}

CameraValues camera_values(const UnprojectParams& p) {
    CameraValues c = common_values(p);
    c.yaw_offset = p.yaw_offset;
    c.pitch_offset = p.pitch_offset;
    return c;
}

CameraValues camera_values(const CalibrationParams& p) { return common_values(p); }

bool selects_pinhole(const std::optional<std::string>& projection_model) {
    return projection_model && *projection_model == "v2";
}

json::Ordered to_json(const ProjectedPoi& p) {
    json::Ordered o = json::Ordered::object();
    o["id"] = p.id;
    o["name"] = p.name;
    o["x"] = p.x;
    o["y"] = p.y;
    o["visible"] = p.visible;
    o["distance"] = p.distance;
    o["bearing"] = p.bearing;
    return o;
}

json::Ordered to_json(const std::vector<ProjectedPoi>& list) {
    json::Ordered a = json::Ordered::array();
    for (const auto& p : list) a.push_back(to_json(p));
    return a;
}

json::Ordered to_json(const CalibrationResult& r) {
    json::Ordered o = json::Ordered::object();
    o["yaw_offset"] = r.yaw_offset;
    o["pitch_offset"] = r.pitch_offset;
    o["bearing"] = r.bearing;
    o["distance"] = r.distance;
    o["solved"] = r.solved;
    return o;
}

}  // namespace vel::geometry
