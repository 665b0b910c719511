// Degree/radian conversion and heading wrap shared by both camera models. The
// interface's camera model uses the same factors, operation for operation, so
// that both sides place a point on the same pixel.
#pragma once

#include <cmath>

namespace vel::geometry {

inline constexpr double kRadPerDeg = 0.017453292519943295;
inline constexpr double kDegPerRad = 57.29577951308232;

inline double to_rad(double deg) { return deg * kRadPerDeg; }
inline double to_deg(double rad) { return rad * kDegPerRad; }

// Into [-180, 180); fmod keeps the sign of the dividend, hence the double fmod.
inline double wrap180(double v) { return std::fmod(std::fmod(v, 360.0) + 540.0, 360.0) - 180.0; }

}  // namespace vel::geometry
