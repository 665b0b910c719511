#include "geometry/pinhole.h"

#include <cmath>
#include <vector>

#include "geometry/angles.h"

namespace vel::geometry {

namespace {

constexpr double kMetresPerDegree = 111320.0;
constexpr double kMinDepth = 1e-9;
constexpr double kMinDownward = 1e-6;
constexpr double kMinDepressionDeg = 2.0;
constexpr double kMaxGroundRange = 20000.0;

struct Vec3 {
    double e = 0, n = 0, u = 0;
};

double dot(const Vec3& a, const Vec3& b) { return a.e * b.e + a.n * b.n + a.u * b.u; }
double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }

struct Axes {
    Vec3 forward, right, up;
};

Axes camera_axes(double yaw_deg, double pitch_deg) {
    const double sy = std::sin(to_rad(yaw_deg)), cy = std::cos(to_rad(yaw_deg));
    const double sp = std::sin(to_rad(pitch_deg)), cp = std::cos(to_rad(pitch_deg));
    return Axes{
        {sy * cp, cy * cp, sp},
        {cy, -sy, 0.0},
        {-sp * sy, -sp * cy, cp},
    };
}

// East, north, up of a point relative to the camera, in metres.
Vec3 local_offset(const PinholeCamera& cam, double lat, double lon, double height) {
    return Vec3{
        wrap180(lon - cam.lon) * std::cos(to_rad(cam.lat)) * kMetresPerDegree,
        (lat - cam.lat) * kMetresPerDegree,
        height - cam.altitude,
    };
}

// Turns (x, y) by `angle_deg` about the frame centre.
void rotate_about_centre(const PinholeCamera& cam, double angle_deg, double& x, double& y) {
    const double hw = cam.width / 2.0, hh = cam.height / 2.0;
    const double dx = x - hw, dy = y - hh;
    const double c = std::cos(to_rad(angle_deg)), s = std::sin(to_rad(angle_deg));
    x = hw + c * dx - s * dy;
    y = hh + s * dx + c * dy;
}

// Normalised image-plane coordinates of a frame pixel, the frame rotation undone.
struct PlanePoint {
    double a, b, n;
};

PlanePoint plane_point(const PinholeCamera& cam, double x, double y) {
    if (cam.rotation != 0.0) rotate_about_centre(cam, cam.rotation, x, y);
    const double a = (x - cam.cx) / cam.fx;
    const double b = (cam.cy - y) / cam.fy;
    return PlanePoint{a, b, std::sqrt(a * a + b * b + 1.0)};
}

Vec3 ray(const Axes& ax, const PlanePoint& p) {
    return Vec3{
        (ax.forward.e + p.a * ax.right.e + p.b * ax.up.e) / p.n,
        (ax.forward.n + p.a * ax.right.n + p.b * ax.up.n) / p.n,
        (ax.forward.u + p.a * ax.right.u + p.b * ax.up.u) / p.n,
    };
}

bool usable(double v) { return std::isfinite(v) && v != 0.0; }

}  // namespace

std::optional<PinholeCamera> derive_pinhole_camera(const CameraValues& v) {
    if (!usable(v.focal_length) || !usable(v.sensor_width) || !usable(v.image_width) ||
        !usable(v.image_height))
        return std::nullopt;
    const double sensor_height = usable(v.sensor_height) ? v.sensor_height : 0.75 * v.sensor_width;

    PinholeCamera cam;
    cam.lat = v.drone_lat;
    cam.lon = v.drone_lon;
    cam.altitude = v.altitude;
    cam.yaw = v.gimbal_yaw + v.yaw_offset.value_or(0.0);
    cam.pitch = v.gimbal_pitch + v.pitch_offset.value_or(0.0);

    const double hfov = 2.0 * std::atan(v.sensor_width / (2.0 * v.focal_length));
    const double vfov = 2.0 * std::atan(sensor_height / (2.0 * v.focal_length));

    const double left = v.crop_left.value_or(0.0), top = v.crop_top.value_or(0.0);
    const double right = v.crop_right.value_or(1.0), bottom = v.crop_bottom.value_or(1.0);
    // fmax, not std::max: a NaN edge must still give the floor, not NaN.
    const double wf = std::fmax(right - left, 0.000001);
    const double hf = std::fmax(bottom - top, 0.000001);

    // The focal lengths and principal point belong to the full photo, expressed
    // in pixels of the displayed (cropped) frame.
    cam.fx = 0.5 * (v.image_width / wf) / std::tan(hfov / 2.0);
    cam.fy = 0.5 * (v.image_height / hf) / std::tan(vfov / 2.0);
    cam.cx = (0.5 - left) / wf * v.image_width;
    cam.cy = (0.5 - top) / hf * v.image_height;
    cam.width = v.image_width;
    cam.height = v.image_height;
    cam.rotation = v.crop_angle.value_or(0.0);
    return cam;
}

std::optional<PinholeProjection> project_pinhole_point(const PinholeCamera& cam, double lat, double lon,
                                                       double height) {
    const Vec3 v = local_offset(cam, lat, lon, height);
    const Axes ax = camera_axes(cam.yaw, cam.pitch);
    const double depth = dot(ax.forward, v);
    if (depth <= kMinDepth) return std::nullopt;

    PinholeProjection p;
    p.x = cam.cx + cam.fx * dot(ax.right, v) / depth;
    p.y = cam.cy - cam.fy * dot(ax.up, v) / depth;
    if (cam.rotation != 0.0) rotate_about_centre(cam, -cam.rotation, p.x, p.y);

    p.distance = std::sqrt(v.e * v.e + v.n * v.n);
    p.bearing = std::fmod(to_deg(std::atan2(v.e, v.n)) + 360.0, 360.0);
    p.visible = p.x >= 0.0 && p.x <= cam.width && p.y >= 0.0 && p.y <= cam.height;
    return p;
}

std::optional<LatLon> unproject_pinhole_pixel(const PinholeCamera& cam, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const Vec3 w = ray(camera_axes(cam.yaw, cam.pitch), plane_point(cam, x, y));
    if (w.u >= -kMinDownward) return std::nullopt;
    if (to_deg(std::asin(-w.u)) < kMinDepressionDeg) return std::nullopt;

    const double s = cam.altitude / (-w.u);
    const double e = w.e * s, n = w.n * s;
    if (std::sqrt(e * e + n * n) > kMaxGroundRange) return std::nullopt;

    LatLon g;
    g.lat = cam.lat + n / kMetresPerDegree;
    g.lon = wrap180(cam.lon + e / (std::cos(to_rad(cam.lat)) * kMetresPerDegree));
    // Degenerate cameras (at a pole, NaN from the plane) must not answer NaN.
    if (!std::isfinite(g.lat) || !std::isfinite(g.lon)) return std::nullopt;
    return g;
}

namespace {

// How far a drone's heading and pitch readings can be off: another pose that
// fits the anchor within this reach of the reading may be the true one even
// when the caller's windows are narrower.
constexpr double kReadingYawToleranceDeg = 20.0;
constexpr double kReadingPitchToleranceDeg = 8.0;
// Poses closer than this are the same answer.
constexpr double kSamePoseDeg = 1.0;

struct PoseWindow {
    double yaw, pitch;
    double yaw_window, pitch_window;
    std::optional<double> alt_yaw;

    bool contains(const Pose& p) const {
        const bool yaw_ok = std::fabs(wrap180(p.yaw - yaw)) <= yaw_window ||
                            (alt_yaw && std::fabs(wrap180(p.yaw - *alt_yaw)) <= yaw_window);
        return yaw_ok && std::fabs(p.pitch - pitch) <= pitch_window;
    }
};

double pose_gap(const Pose& a, const Pose& b) {
    return std::fmax(std::fabs(wrap180(a.yaw - b.yaw)), std::fabs(wrap180(a.pitch - b.pitch)));
}

// Both poses that turn the pixel's ray exactly onto the target direction. Its
// up component fixes the pitch up to a mirror (sin(pitch + phi) = c has two
// roots); each pitch then fixes the heading. Near a vertical ray the two lie
// close together and one anchor cannot tell them apart.
std::vector<Pose> exact_poses(const PlanePoint& p, const Vec3& t) {
    const double rho = std::sqrt(1.0 + p.b * p.b);
    const double c = p.n * t.u / rho;
    if (!(std::fabs(c) <= 1.0)) return {};
    const double phi = to_deg(std::atan2(p.b, 1.0));
    const double alpha = to_deg(std::asin(c));
    const double k = p.a / p.n;
    std::vector<Pose> out;
    for (double raw : {alpha - phi, 180.0 - alpha - phi}) {
        const double pitch = wrap180(raw);
        const double h = (std::cos(to_rad(pitch)) - p.b * std::sin(to_rad(pitch))) / p.n;
        out.push_back(Pose{wrap180(to_deg(std::atan2(t.e, t.n)) - to_deg(std::atan2(k, h))), pitch});
    }
    return out;
}

}  // namespace

std::optional<Pose> solve_pinhole_pose_from_anchor(const PinholeCamera& cam, double x, double y,
                                                   double anchor_lat, double anchor_lon, double yaw_window,
                                                   double pitch_window, std::optional<double> alt_yaw) {
    Vec3 t = local_offset(cam, anchor_lat, anchor_lon, 0.0);
    const double range = norm(t);
    if (!std::isfinite(range) || range < 1.0) return std::nullopt;
    t = Vec3{t.e / range, t.n / range, t.u / range};

    const PlanePoint p = plane_point(cam, x, y);
    auto residual = [&](double yaw, double pitch) {
        const Vec3 w = ray(camera_axes(yaw, pitch), p);
        return Vec3{w.e - t.e, w.n - t.n, w.u - t.u};
    };

    // Gauss-Newton on (heading, pitch) with forward-difference Jacobians.
    constexpr double kStep = 0.01;
    double yaw = cam.yaw, pitch = cam.pitch;
    for (int i = 0; i < 12; ++i) {
        const Vec3 g = residual(yaw, pitch);
        if (norm(g) < 1e-7) break;
        const Vec3 gy = residual(yaw + kStep, pitch), gp = residual(yaw, pitch + kStep);
        const Vec3 jy{(gy.e - g.e) / kStep, (gy.n - g.n) / kStep, (gy.u - g.u) / kStep};
        const Vec3 jp{(gp.e - g.e) / kStep, (gp.n - g.n) / kStep, (gp.u - g.u) / kStep};
        const double a_yy = dot(jy, jy), a_pp = dot(jp, jp), a_yp = dot(jy, jp);
        const double det = a_yy * a_pp - a_yp * a_yp;
        if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
        const double g_y = dot(jy, g), g_p = dot(jp, g);
        yaw += (a_yp * g_p - a_pp * g_y) / det;
        pitch += (a_yp * g_y - a_yy * g_p) / det;
    }

    if (!(norm(residual(yaw, pitch)) <= 0.001)) return std::nullopt;
    const Pose pose{yaw, pitch};
    if (!PoseWindow{cam.yaw, cam.pitch, yaw_window, pitch_window, alt_yaw}.contains(pose)) return std::nullopt;

    // One anchor fixes the pose only up to its mirror: when the mirror lies
    // within reach of the reading as well, either could be the true pose.
    const PoseWindow reach{cam.yaw, cam.pitch, std::fmax(yaw_window, kReadingYawToleranceDeg),
                           std::fmax(pitch_window, kReadingPitchToleranceDeg), alt_yaw};
    for (const Pose& other : exact_poses(p, t))
        if (pose_gap(other, pose) > kSamePoseDeg && reach.contains(other)) return std::nullopt;
    return pose;
}

}  // namespace vel::geometry
