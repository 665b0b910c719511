// Cutting a rotated crop rectangle out of the source pixels, and moving the
// overlay items into the crop's frame. The two use the same mapping, so an
// overlay at a coordinate point lands on the output pixel that samples it.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "codec/image.h"
#include "codec/resample.h"
#include "scene/image_records.h"

namespace vel::crop {

// New upright image holding `crop` (coordinate-space units, scaled to source
// pixels by src / coord per axis). Output sides are the crop's sides in source
// pixels, rounded, at least 16. `source_crop` describes an earlier crop the
// source pixels already are. Bilinear sampling; outside the source the edge
// pixels repeat. Works on any channel count. Fails only when the output would
// exceed the memory limit.
Result<codec::Image> bake_crop(const codec::Image& src, const scene::ExportCrop& crop,
                               const std::optional<scene::ExportCrop>& source_crop, double coord_width,
                               double coord_height);

// The width and height bake_crop gives for a source of src_width × src_height.
std::pair<uint32_t, uint32_t> baked_size(uint32_t src_width, uint32_t src_height, const scene::ExportCrop& crop,
                                         double coord_width, double coord_height);

// bake_crop followed by codec::resize to width × height, without holding the
// cropped image: its rows are sampled in bands as the resampler asks for
// them. Same bytes and same failures as the two calls one after the other,
// with the cropped image's memory (38 MB for a 20 MP photo) never taken.
Result<codec::Image> bake_crop_resized(const codec::Image& src, const scene::ExportCrop& crop,
                                       const std::optional<scene::ExportCrop>& source_crop,
                                       double coord_width, double coord_height, uint32_t width,
                                       uint32_t height, codec::Filter filter);

// Moves positions, offsets and rotations of the overlay items into the crop's
// frame (origin at the rectangle's top-left corner, axes along its edges).
void crop_overlays(const scene::ExportCrop& crop, std::vector<scene::ExportPoi>& pois,
                   std::optional<scene::ExportAnchor>& anchor, std::optional<scene::BlockMarker>& block_marker,
                   std::vector<scene::FreeText>& free_texts);

}  // namespace vel::crop
