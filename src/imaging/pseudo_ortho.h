// A top-down view of an oblique photo: each canvas pixel is sampled from the
// photo through a canvas-to-photo homography.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "codec/image.h"
#include "common/result.h"
#include "json/read.h"

namespace vel::imaging {

struct PseudoOrthoParams {
    std::string image_path;
    std::array<double, 9> h_canvas_to_image{};
    std::uint32_t canvas_width = 0;
    std::uint32_t canvas_height = 0;
    std::optional<double> expected_width;
    std::optional<double> expected_height;
    static const json::RecordSpec<PseudoOrthoParams>& record_spec();
};

struct PseudoOrthoResult {
    std::string jpeg_base64;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double valid_fraction = 0;
    json::Ordered to_json() const;
};

struct WarpedCanvas {
    codec::Image canvas;
    std::uint64_t valid = 0;
};

// The warp alone, on an RGB photo.
WarpedCanvas warp_to_canvas(const codec::Image& photo, const std::array<double, 9>& h, std::uint32_t width,
                            std::uint32_t height);

// Errors, checked in this order: "bad canvas size {}x{}", "open failed: {}",
// "dims mismatch: file {}x{} vs camera {}x{}", "jpeg encode failed: {}".
Result<PseudoOrthoResult> build_pseudo_ortho(const PseudoOrthoParams& p);

}  // namespace vel::imaging
