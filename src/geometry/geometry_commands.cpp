#include "geometry/geometry_commands.h"

#include <cmath>

#include "geometry/angles.h"
#include "geometry/fov_model.h"
#include "geometry/pinhole.h"

namespace vel::geometry {

namespace {
// A calibration may correct the gimbal heading by at most this much, unless the
// drone body's heading vouches for the solved one.
constexpr double kPlausibleYawCorrection = 45.0;
constexpr double kPitchWindow = 30.0;

// The field-of-view model's ground distance, except that a longitude difference
// across the antimeridian is wrapped as everywhere else in the pinhole model:
// the anchor is metres away there, not most of the way round the earth.
double wrapped_ground_distance(double lat1, double lon1, double lat2, double lon2) {
    double dl = lon2 - lon1;
    if (std::fabs(dl) > 180.0) dl = wrap180(dl);
    const DegreeLengths m = degree_lengths(lat1);
    const double dn = (lat2 - lat1) * m.lat, de = dl * m.lon;
    return std::sqrt(dn * dn + de * de);
}
}  // namespace

std::vector<ProjectedPoi> project_pois_to_image(const ProjectionParams& p) {
    if (!selects_pinhole(p.projection_model)) {
        std::vector<PoiInput> pois;
        pois.reserve(p.pois.size());
        for (const auto& poi : p.pois) pois.push_back(PoiInput{poi.id, poi.name, poi.lat, poi.lon});
        return project_pois(fov_camera(camera_values(p)), pois);
    }

    std::vector<ProjectedPoi> out;
    const auto cam = derive_pinhole_camera(camera_values(p));
    if (!cam) return out;
    for (const auto& poi : p.pois) {
        const auto pr = project_pinhole_point(*cam, poi.lat, poi.lon, 0.0);
        if (!pr || !pr->visible) continue;
        out.push_back(ProjectedPoi{poi.id, poi.name, pr->x, pr->y, true, pr->distance, pr->bearing});
    }
    return out;
}

std::optional<LatLon> unproject_to_gps(const UnprojectParams& p) {
    if (!selects_pinhole(p.projection_model))
        return unproject_pixel_to_gps(fov_camera(camera_values(p)), p.click_x, p.click_y);
    const auto cam = derive_pinhole_camera(camera_values(p));
    if (!cam) return std::nullopt;
    return unproject_pinhole_pixel(*cam, p.click_x, p.click_y);
}

CalibrationResult calibrate_anchor(const CalibrationParams& p) {
    if (!selects_pinhole(p.projection_model))
        return calculate_anchor_calibration(fov_camera(camera_values(p)), p.anchor_lat, p.anchor_lon, p.click_x,
                                            p.click_y);

    // Bearing and distance are answered even when nothing is solved.
    CalibrationResult r;
    r.bearing = initial_bearing(p.drone_lat, p.drone_lon, p.anchor_lat, p.anchor_lon);
    r.distance = wrapped_ground_distance(p.drone_lat, p.drone_lon, p.anchor_lat, p.anchor_lon);

    const auto cam = derive_pinhole_camera(camera_values(p));
    if (!cam) return r;
    const auto pose = solve_pinhole_pose_from_anchor(*cam, p.click_x, p.click_y, p.anchor_lat, p.anchor_lon,
                                                     kPlausibleYawCorrection, kPitchWindow, p.flight_yaw);
    if (!pose) return r;

    r.yaw_offset = wrap180(pose->yaw - p.gimbal_yaw);
    r.pitch_offset = pose->pitch - p.gimbal_pitch;
    r.solved = true;
    return r;
}

Result<json::Ordered> cmd_project_pois_to_image(const commands::Args& a) {
    VEL_TRY(auto params, a.record<ProjectionParams>("params"));
    return to_json(project_pois_to_image(params));
}

Result<json::Ordered> cmd_unproject_to_gps(const commands::Args& a) {
    VEL_TRY(auto params, a.record<UnprojectParams>("params"));
    const auto pos = unproject_to_gps(params);
    if (!pos) return json::Ordered(nullptr);
    return json::Ordered::array({pos->lat, pos->lon});
}

Result<json::Ordered> cmd_calibrate_anchor(const commands::Args& a) {
    VEL_TRY(auto params, a.record<CalibrationParams>("params"));
    return to_json(calibrate_anchor(params));
}

}  // namespace vel::geometry
