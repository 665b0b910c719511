// The property boundary: outside effects on the photo (blur, black and white)
// and its shapes (wash outside, fill, outline) in pass 0; the texts attached
// to the boundary in pass 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/image.h"
#include "common/result.h"
#include "overlay/boundary_shapes.h"
#include "scene/image_records.h"
#include "svg_overlay/font_context.h"

namespace vel::overlay {

// A boundary as it is drawn at one output size: its pixel points with the
// vertices dropped that move the outline by less than `kExactTolerance`
// pixels (corners marked smooth and their neighbours, which shape the curve,
// stay). Every other vertex is drawn, however often the outline crosses
// itself.
struct DrawnBoundary {
    std::vector<std::pair<std::int32_t, std::int32_t>> points;
    std::vector<bool> smooth;
    double tolerance = 0;  // in pixels
};
inline constexpr double kExactTolerance = 0.1;
DrawnBoundary drawn_boundary(const std::vector<std::pair<std::int32_t, std::int32_t>>& points,
                             const std::vector<bool>& smooth);

// Estimated self-crossings above which an outline counts as a tangle: its
// opaque outline's fully covered tiles are settled before cairo draws.
inline constexpr double kTangleCrossings = 100'000;

// One pass: drops every vertex that lies within `tolerance` pixels of the
// chord replacing it (at most 64 in a row); with `keep_smooth`,
// smooth corners and their neighbours stay. The first vertex always stays.
DrawnBoundary simplify_boundary(const std::vector<std::pair<std::int32_t, std::int32_t>>& points,
                                const std::vector<bool>& smooth, double tolerance, bool keep_smooth);

// About how many times the closed outline crosses itself: per cell of a grid
// over its extent, (length inside)² / (π · cell area), the expected count
// for segments of that length lying at random in the cell.
double estimated_crossings(const std::vector<std::pair<std::int32_t, std::int32_t>>& points);

// One byte per canvas pixel: 255 inside the boundary, 0 outside, anti-aliased
// in between. Nothing for an empty canvas or a degenerate path. With
// `covered`, the covered tiles read 255 and only the rest is filled.
std::optional<std::vector<std::uint8_t>> outside_coverage(const std::vector<std::pair<std::int32_t, std::int32_t>>& points,
                                                          const std::vector<bool>& smooth, std::uint32_t width,
                                                          std::uint32_t height,
                                                          const CoveredTiles* covered = nullptr);

// The canvas with the outside effects applied everywhere: a three-box
// approximation of a Gaussian blur of standard deviation `radius` whose
// windows repeat the edge pixels (the photo's border keeps its brightness),
// then Rec. 709 luma grey. Alpha is copied.
codec::Image outside_frame(const codec::Image& canvas, bool blur, bool bw, float radius);

// Where the mask is below 255, each of R, G, B becomes
// (canvas * c + effect * (255 - c) + 127) / 255.
void mix_outside(codec::Image& canvas, const codec::Image& effect, const std::vector<std::uint8_t>& mask);

// Draws one pass. true when the boundary texts used a substitute face the
// preview shows with synthetic bold; an error text when the document failed.
Result<bool> draw_block_marker(double sx, double sy, double ui, codec::Image& canvas,
                               const scene::BlockMarker& boundary, const std::vector<std::string>& text_families,
                               const svg_overlay::FontContext& context, bool transparent, int pass);

}  // namespace vel::overlay
