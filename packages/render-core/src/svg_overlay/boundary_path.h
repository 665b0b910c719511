// Path data of the property boundary: straight corners, or a quadratic curve
// through the vertex where the corner is marked smooth.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vel::svg_overlay {

struct BoundarySegment {
    enum class Kind { Move, Line, Quad };
    Kind kind;
    double x = 0, y = 0;    // end point
    double cx = 0, cy = 0;  // control point (Quad only)

    bool operator==(const BoundarySegment&) const = default;
};

using PointD = std::pair<double, double>;

std::vector<BoundarySegment> boundary_segments(const std::vector<PointD>& points, const std::vector<bool>& smooth);

// "" for no points; otherwise the segments with two-decimal numbers and "Z".
std::string boundary_path_d(const std::vector<PointD>& points, const std::vector<bool>& smooth);

}  // namespace vel::svg_overlay
