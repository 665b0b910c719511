// The boundary's shapes in pass 0 (the wash outside, the fill and the outline)
// drawn straight with cairo onto an overlay pixmap, in the colours the SVG
// renderer reads from their texts. A tangled outline (one that crosses itself
// often) is never cut down: the tiles its opaque outline covers completely are
// settled first, and cairo draws only what is left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/image.h"
#include "common/result.h"
#include "svg_overlay/boundary_path.h"

namespace vel::overlay {

struct BoundaryLook {
    std::string outside_color;
    std::string fill_color;
    std::string stroke_color;
    float outside_opacity = 0;
    float fill_opacity = 0;
    float stroke_width = 0;
};

// 8-bit premultiplied colour.
struct Premultiplied {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Premultiplied&) const = default;
};

// What each part paints with, as the SVG renderer paints a whole pixel with
// that colour text and opacity; nothing for a part that is not drawn (empty
// colour, zero opacity or width) or whose colour paints nothing ("none").
struct BoundaryPaints {
    std::optional<Premultiplied> outside, fill, stroke;
};
Result<BoundaryPaints> boundary_paints(const BoundaryLook& look);

// The boundary path in the coordinates the drawing uses: the segments of
// `boundary_segments`, with the numbers the boundary's path text would carry
// (two decimals).
std::vector<svg_overlay::BoundarySegment> drawn_segments(const std::vector<std::pair<std::int32_t, std::int32_t>>& points,
                                                         const std::vector<bool>& smooth);

// Square tiles of `kCoveredTile` pixels that an opaque outline of `width`
// pixels (round joins and caps) covers completely, each pixel of them at
// full coverage whatever else is drawn there. Found from the straight
// segments alone, with a margin for cairo's pen and sampling, so a tile is
// only ever counted when cairo would cover all of it too.
inline constexpr std::uint32_t kCoveredTile = 16;
struct CoveredTiles {
    std::uint32_t columns = 0, rows = 0;
    std::vector<std::uint8_t> covered;  // rows × columns, 1 when covered
    std::size_t count = 0;

    bool at(std::uint32_t column, std::uint32_t row) const { return covered[std::size_t(row) * columns + column] != 0; }
    bool all() const { return count == covered.size(); }
    // Pixel boxes holding every tile not covered, within the canvas: each run
    // of such tiles along a row of tiles, or (when the runs are many) each
    // row's span of them. Cairo's time for a box follows its own rows and
    // the crossings inside it.
    struct Box {
        std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    std::vector<Box> open_boxes(std::uint32_t width, std::uint32_t height) const;
};
CoveredTiles covered_by_outline(const std::vector<svg_overlay::BoundarySegment>& segments, double width,
                                std::uint32_t canvas_width, std::uint32_t canvas_height);

// Draws the wash outside (masked by the path), the fill and the outline, each
// over the last, onto a transparent pixmap of the canvas's size, and composites
// it onto the canvas. With `covered`, cairo draws only inside the boxes of
// the tiles not covered; the covered tiles take the outline's colour.
Result<void> draw_boundary_shapes(codec::Image& canvas, const std::vector<svg_overlay::BoundarySegment>& segments,
                                  const BoundaryLook& look, const BoundaryPaints& paints, const CoveredTiles* covered);

}  // namespace vel::overlay
