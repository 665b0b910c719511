/*
 * Converts between map positions and pixels of the displayed photo by treating the frame as a
 * window measured in degrees. Projection, the click-to-map lookup and the anchor calibration each
 * reduce the camera to the same Window of extents and centre shifts. Projection turns a bearing
 * and a depression angle into fractions of that window, and the other two run the same linear
 * relation backwards. A heading or pitch term changed in one of the three must change in all of
 * them, or calibrated offsets stop bringing the anchor back to its clicked pixel.
 */
#include "geometry/fov_model.h"

#include <cmath>

#include "geometry/angles.h"

namespace vel::geometry {

namespace {

// The gimbal headings this model was fitted on read 3.4 degrees left of true.
constexpr double kHeadingCorrection = 3.4;

// The frame's angular window and its centre's shift from the photo centre.
struct Window {
    // All in degrees: eh and ev are the horizontal and vertical extent; sh is positive when the
    // crop lies right of the photo centre, sp when it lies above.
    double eh, ev, sh, sp;
};

Window window_of(const FovCamera& c) {
    // Edges within 0.001 of the full frame count as uncropped and cause no shift.
    const bool active =
        c.crop_left > 0.001 || c.crop_top > 0.001 || c.crop_right < 0.999 || c.crop_bottom < 0.999;
    if (!active) return Window{c.hfov, c.vfov, 0.0, 0.0};
    // Keeping the right half (0.5 to 1) of a photo 80 degrees wide gives an extent of 40 and a
    // shift of (0.75 - 0.5) * 80 = 20. The vertical shift is negated because crop fractions grow
    // downwards while pitch grows upwards.
    return Window{
        (c.crop_right - c.crop_left) * c.hfov,
        (c.crop_bottom - c.crop_top) * c.vfov,
        ((c.crop_left + c.crop_right) / 2.0 - 0.5) * c.hfov,
        -((c.crop_top + c.crop_bottom) / 2.0 - 0.5) * c.vfov,
    };
}

// Negative for ground below the drone. At ground distance 0 and a positive altitude the quotient
// is minus infinity, which atan2 turns into -90, straight down.
double depression_deg(double altitude, double ground) { return to_deg(std::atan2(-altitude / ground, 1.0)); }

}  // namespace

// At the equator this gives about 110574 m per degree of latitude and 111319 m per degree of
// longitude; at 60 degrees the longitude figure falls to about 55800 m.
DegreeLengths degree_lengths(double lat_deg) {
    const double phi = to_rad(lat_deg);
    return DegreeLengths{
        111132.92 - 559.82 * std::cos(2.0 * phi) + 1.175 * std::cos(4.0 * phi),
        111412.84 * std::cos(phi) - 93.5 * std::cos(3.0 * phi),
    };
}

double initial_bearing(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = to_rad(lat1), p2 = to_rad(lat2), dl = to_rad(lon2 - lon1);
    const double b = std::atan2(std::sin(dl) * std::cos(p2),
                                std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl));
    // atan2 answers -180 to 180, so adding 360 before the fmod moves a western bearing such as -90
    // to 270.
    return std::fmod(to_deg(b) + 360.0, 360.0);
}

double ground_distance(double lat1, double lon1, double lat2, double lon2) {
    const DegreeLengths m = degree_lengths(lat1);
    // North and east metres are the legs of a flat right triangle scaled at the first point, so
    // swapping the points can change the result slightly.
    const double dn = (lat2 - lat1) * m.lat, de = (lon2 - lon1) * m.lon;
    return std::sqrt(dn * dn + de * de);
}

FovCamera fov_camera(const CameraValues& v) {
    FovCamera c;
    c.drone_lat = v.drone_lat;
    c.drone_lon = v.drone_lon;
    c.altitude = v.altitude;
    c.gimbal_yaw = v.gimbal_yaw;
    c.gimbal_pitch = v.gimbal_pitch;
    c.image_width = v.image_width;
    c.image_height = v.image_height;
    // A sensor 36 wide at focal length 18 gives 2 * atan(1) = 90 degrees; only the ratio counts,
    // so both lengths must share a unit.
    c.hfov = to_deg(2.0 * std::atan(v.sensor_width / (2.0 * v.focal_length)));
    c.vfov = to_deg(2.0 * std::atan(v.sensor_height / (2.0 * v.focal_length)));
    c.yaw_offset = v.yaw_offset.value_or(0.0);
    c.pitch_offset = v.pitch_offset.value_or(0.0);
    c.crop_left = v.crop_left.value_or(0.0);
    c.crop_top = v.crop_top.value_or(0.0);
    c.crop_right = v.crop_right.value_or(1.0);
    c.crop_bottom = v.crop_bottom.value_or(1.0);
    return c;
}

std::vector<ProjectedPoi> project_pois(const FovCamera& cam, const std::vector<PoiInput>& pois) {
    const Window w = window_of(cam);
    std::vector<ProjectedPoi> out;
    for (const PoiInput& poi : pois) {
        const double b = initial_bearing(cam.drone_lat, cam.drone_lon, poi.lat, poi.lon);
        const double d = ground_distance(cam.drone_lat, cam.drone_lon, poi.lat, poi.lon);

        // Signed angle from the frame centre, positive to the right. Without the wrap, a bearing
        // of 10 seen at heading 350 would give -340 instead of 20 and the place would be dropped.
        const double rel = wrap180(b - (cam.gimbal_yaw + kHeadingCorrection + cam.yaw_offset + w.sh));
        // A coarse gate with degrees to spare; the pixel test below decides what is inside.
        if (std::fabs(rel) > w.eh / 2.0 + 5.0) continue;
        const double relp = depression_deg(cam.altitude, d) - (w.sp + (cam.gimbal_pitch + cam.pitch_offset));
        if (std::fabs(relp) > w.ev / 2.0 + 10.0) continue;

        // Pixel rows grow downwards, so a positive relp, above the centre, lands in the upper
        // half.
        const double y = (0.5 - relp / w.ev) * cam.image_height;
        const double x = (rel / w.eh + 0.5) * cam.image_width;
        // Negated as a whole so that a NaN coordinate, as from a zero extent, is dropped too.
        if (!(x >= 0.0 && x <= cam.image_width && y >= 0.0 && y <= cam.image_height)) continue;

        out.push_back(ProjectedPoi{poi.id, poi.name, x, y, true,
                                   std::sqrt(d * d + cam.altitude * cam.altitude), b});
    }
    return out;
}

std::optional<LatLon> unproject_pixel_to_gps(const FovCamera& cam, double x, double y) {
    const Window w = window_of(cam);
    // Inverse of the x formula in project_pois, wrapped: a sum of 200 becomes fmod(740, 360) - 180
    // = -160.
    const double heading = std::fmod((x / cam.image_width - 0.5) * w.eh +
                                         (cam.gimbal_yaw + kHeadingCorrection + cam.yaw_offset + w.sh) + 540.0,
                                     360.0) -
                           180.0;
    const double pitch = cam.gimbal_pitch + cam.pitch_offset + w.sp + (0.5 - y / cam.image_height) * w.ev;
    // A ray this close to the horizon, or above it, has no usable ground point.
    if (pitch >= -0.1) return std::nullopt;

    // Distance to where the ray meets flat ground: 100 m up and 45 degrees down gives 100 m. A
    // pitch somewhat past -90 makes this negative, which the next test rejects along with anything
    // beyond 200 km.
    const double u = -cam.altitude / std::tan(to_rad(pitch));
    if (!(std::isfinite(u) && u > 0.0 && u <= 200000.0)) return std::nullopt;

    const DegreeLengths m = degree_lengths(cam.drone_lat);
    LatLon p{cam.drone_lat + u * std::cos(to_rad(heading)) / m.lat,
             cam.drone_lon + u * std::sin(to_rad(heading)) / m.lon};
    // A NaN heading or a vanishing degree length at a pole has no place on the map.
    if (!std::isfinite(p.lat) || !std::isfinite(p.lon)) return std::nullopt;
    return p;
}

CalibrationResult calculate_anchor_calibration(const FovCamera& cam, double anchor_lat, double anchor_lon,
                                               double x, double y) {
    const Window w = window_of(cam);
    const double b = initial_bearing(cam.drone_lat, cam.drone_lon, anchor_lat, anchor_lon);
    const double d = ground_distance(cam.drone_lat, cam.drone_lon, anchor_lat, anchor_lon);
    const double dep = depression_deg(cam.altitude, d);
    const double slant = std::sqrt(d * d + cam.altitude * cam.altitude);
    const double u = x / cam.image_width, v = y / cam.image_height;

    CalibrationResult r;
    // Solves the x relation for the yaw offset: bearing 100, a click at u = 0.75 in an 80 degree
    // window and gimbal yaw 70 give 100 - 20 - 70 - 3.4 = 6.6. The offsets already in cam are not
    // used, so the result replaces them and must not be added to them.
    r.yaw_offset =
        std::fmod(b - (u - 0.5) * w.eh - cam.gimbal_yaw - kHeadingCorrection - w.sh + 540.0, 360.0) - 180.0;
    r.pitch_offset = dep - (0.5 - v) * w.ev - cam.gimbal_pitch - w.sp;
    r.bearing = b;
    r.distance = slant;
    r.solved = true;
    // A degenerate frame (zero size or field of view) gives no usable offsets;
    // answering NaN as solved would be written as null and silently taken as 0.
    if (!std::isfinite(r.yaw_offset) || !std::isfinite(r.pitch_offset)) {
        r.yaw_offset = 0;
        r.pitch_offset = 0;
        r.solved = false;
    }
    return r;
}

}  // namespace vel::geometry
