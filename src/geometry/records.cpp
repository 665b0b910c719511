/*
 * Describes how the geometry requests are read from JSON and how their answers are written back. A
 * spec is a table tying keys to struct members, built on the first call of its `record_spec()` and
 * kept for the life of the process. The three camera requests get their tables from `with_camera`,
 * which puts the shared camera block after a record's own fields, so field order is part of the
 * wire format. `camera_values` then reduces a request to that block, and the `to_json` overloads
 * build the replies key by key.
 */
#include "geometry/records.h"

namespace vel::geometry {

using json::optional;
using json::required;

namespace {
constexpr json::RecordOptions kRecordOptions{.reject_duplicates = true};

// A camera field as a member of the record P that carries the block.
template <class P, class M>
M P::*in_record(M CameraValues::*member) {
    // The implicit conversion does the work: a pointer to a member of the base `CameraValues`
    // becomes a pointer to a member of `P`, which holds only while `P` derives from it. `P` cannot
    // be deduced from the argument, so callers name it.
    return member;
}

// The camera block's fields, in the order of the array form, after the
// record's own leading fields: `after_pitch` between the gimbal pitch and
// the image size, the offsets only where the record takes them, and the
// trailing crop_angle, which older interfaces do not send.
template <class P>
std::vector<json::Field<P>> with_camera(std::vector<json::Field<P>> fields, bool offsets,
                                        std::vector<json::Field<P>> after_pitch = {}) {
    // Two helpers because the member types differ: plain doubles are required,
    // `std::optional<double>` members are optional.
    const auto req = [&](std::string_view key, double CameraValues::*m) {
        fields.push_back(required(key, in_record<P>(m)));
    };
    const auto opt = [&](std::string_view key, std::optional<double> CameraValues::*m) {
        fields.push_back(optional(key, in_record<P>(m)));
    };
    // The order of these pushes fixes the array positions. `UnprojectParams` has three leading
    // fields at 0 to 2, so `drone_lat` is 3, `gimbal_pitch` 7, `image_width` 8, `yaw_offset` 13
    // and `crop_angle` 19. A field inserted in between shifts all that follow.
    req("drone_lat", &CameraValues::drone_lat);
    req("drone_lon", &CameraValues::drone_lon);
    req("altitude", &CameraValues::altitude);
    req("gimbal_yaw", &CameraValues::gimbal_yaw);
    req("gimbal_pitch", &CameraValues::gimbal_pitch);
    // In the calibration record `flight_yaw` lands at position 10, between `gimbal_pitch` at 9 and
    // `image_width` at 11.
    for (auto& f : after_pitch) fields.push_back(std::move(f));
    req("image_width", &CameraValues::image_width);
    req("image_height", &CameraValues::image_height);
    req("sensor_width", &CameraValues::sensor_width);
    req("sensor_height", &CameraValues::sensor_height);
    req("focal_length", &CameraValues::focal_length);
    if (offsets) {
        opt("yaw_offset", &CameraValues::yaw_offset);
        opt("pitch_offset", &CameraValues::pitch_offset);
    }
    opt("crop_left", &CameraValues::crop_left);
    opt("crop_top", &CameraValues::crop_top);
    opt("crop_right", &CameraValues::crop_right);
    opt("crop_bottom", &CameraValues::crop_bottom);
    // Must stay the last push: leaving out the final element moves no other position.
    fields.push_back(optional("crop_angle", in_record<P>(&CameraValues::crop_angle)).omittable());
    return fields;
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
    static const json::RecordSpec<P> spec("ProjectionParams", with_camera<P>({
        optional("projection_model", &P::projection_model),
        required("pois", &P::pois),
    }, true), kRecordOptions);
    return spec;
}

const json::RecordSpec<UnprojectParams>& UnprojectParams::record_spec() {
    using P = UnprojectParams;
    static const json::RecordSpec<P> spec("UnprojectParams", with_camera<P>({
        optional("projection_model", &P::projection_model),
        required("click_x", &P::click_x),
        required("click_y", &P::click_y),
    }, true), kRecordOptions);
    return spec;
}

const json::RecordSpec<CalibrationParams>& CalibrationParams::record_spec() {
    using P = CalibrationParams;
    // Passing `false` leaves the two offset keys out of the table, so nothing here fills those
    // members.
    static const json::RecordSpec<P> spec("CalibrationParams", with_camera<P>({
        optional("projection_model", &P::projection_model),
        required("anchor_lat", &P::anchor_lat),
        required("anchor_lon", &P::anchor_lon),
        required("click_x", &P::click_x),
        required("click_y", &P::click_y),
    }, false, {optional("flight_yaw", &P::flight_yaw)}), kRecordOptions);
    return spec;
}

// Returning the derived record as its base copies just the `CameraValues` part; the request's own
// fields are cut off.
CameraValues camera_values(const ProjectionParams& p) { return p; }
CameraValues camera_values(const UnprojectParams& p) { return p; }
CameraValues camera_values(const CalibrationParams& p) { return p; }

// A missing model is tested first, so the comparison never dereferences an empty optional; it
// gives false, as does "V2".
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

// Starts as an array, so an empty list is written as an empty array rather than null.
json::Ordered to_json(const std::vector<ProjectedPoi>& list) {
    json::Ordered a = json::Ordered::array();
    for (const auto& p : list) a.push_back(to_json(p));
    return a;
}

// All five keys are written whether or not `solved` is true, so a reader has to look at `solved`
// before using the numbers.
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
