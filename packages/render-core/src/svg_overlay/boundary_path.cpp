/*
 * Turns a closed polygon into drawing segments and then into SVG path text. boundary_segments
 * handles each corner on its own, looking at its two neighbours with the index wrapping round at
 * both ends. boundary_path_d formats the result and closes it, so the segment list itself carries
 * no closing edge.
 */
#include "svg_overlay/boundary_path.h"

#include <algorithm>
#include <cmath>

#include "common/svg_number_forms.h"

namespace vel::svg_overlay {

std::vector<BoundarySegment> boundary_segments(const std::vector<PointD>& points, const std::vector<bool>& smooth) {
    using K = BoundarySegment::Kind;
    std::vector<BoundarySegment> out;
    const size_t n = points.size();
    if (n == 0) return out;
    // One or two points have no corner to round, so smooth is ignored.
    if (n < 3) {
        for (size_t i = 0; i < n; ++i)
            out.push_back({i == 0 ? K::Move : K::Line, points[i].first, points[i].second});
        return out;
    }
    for (size_t i = 0; i < n; ++i) {
        const auto [vx, vy] = points[i];
        const K first = i == 0 ? K::Move : K::Line;
        // smooth may be shorter than points; corners past its end stay sharp.
        const bool wants_round = i < smooth.size() && smooth[i];
        if (wants_round) {
            const auto& prev = points[(i + n - 1) % n];
            const auto& next = points[(i + 1) % n];
            const double ax = prev.first - vx, ay = prev.second - vy;
            const double bx = next.first - vx, by = next.second - vy;
            const double la2 = ax * ax + ay * ay, lb2 = bx * bx + by * by;
            if (la2 > 0 && lb2 > 0) {
                const double la = std::sqrt(la2), lb = std::sqrt(lb2);
                // Half the shorter edge, so the cuts from two neighbouring corners meet at most in
                // the middle of their shared edge. A vertex at (0, 0) with neighbours (0, 10) and
                // (4, 0) gets r = 2: a line or move to (0, 2), then a curve to (2, 0) with the
                // vertex as control point.
                const double r = 0.5 * std::min(la, lb);
                if (r > 0) {
                    out.push_back({first, vx + (ax / la) * r, vy + (ay / la) * r});
                    out.push_back({K::Quad, vx + (bx / lb) * r, vy + (by / lb) * r, vx, vy});
                    continue;
                }
            }
        }
        // A zero-length edge cannot be rounded: keep the sharp corner.
        out.push_back({first, vx, vy});
    }
    return out;
}

std::string boundary_path_d(const std::vector<PointD>& points, const std::vector<bool>& smooth) {
    const auto segs = boundary_segments(points, smooth);
    if (segs.empty()) return "";
    std::string d;
    for (const auto& s : segs) {
        switch (s.kind) {
            case BoundarySegment::Kind::Move: d += "M" + fmt2(s.x) + "," + fmt2(s.y); break;
            case BoundarySegment::Kind::Line: d += "L" + fmt2(s.x) + "," + fmt2(s.y); break;
            case BoundarySegment::Kind::Quad:
                d += "Q" + fmt2(s.cx) + "," + fmt2(s.cy) + " " + fmt2(s.x) + "," + fmt2(s.y);
                break;
        }
    }
    d += "Z";
    return d;
}

}  // namespace vel::svg_overlay
