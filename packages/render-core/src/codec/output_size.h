// Output size of an exported photo from the profile's sizing rule.
#pragma once

#include <cstdint>
#include <utility>

#include "scene/style_records.h"

namespace vel::codec {

struct OutputSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const OutputSize&) const = default;
};

// `width` × `height` is the base size (the coordinate space, or the rounded
// crop). "long_edge", "short_edge" and "dimensions" scale it uniformly; other
// modes, or a mode without its value, keep it. Sides are truncated, except
// that the side which fixes the scale takes the requested length exactly
// (w × (L / w) can land one below L in floating point). `dont_enlarge` keeps
// the base size when a side would grow. Never fails; degenerate bases give
// saturated sides (0 or 4294967295) which the caller must refuse.
OutputSize calculate_output_size(uint32_t width, uint32_t height, const scene::ExportProfile& profile);

}  // namespace vel::codec
