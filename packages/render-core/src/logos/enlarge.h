// Enlarging a logo the way the web view scales an image up: bilinear, and in
// WebKit mode with weights quantised to eighths and eased by a table.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/image.h"
#include "fonts/render_options.h"

namespace vel::logos {

struct Tap {
    std::uint32_t index0 = 0;
    std::uint32_t index1 = 0;
    float weight = 0.0f;
    friend bool operator==(const Tap&, const Tap&) = default;
};

// One tap per target position; `last` is the last valid source index.
std::vector<Tap> enlarge_taps(std::uint32_t source_len, std::uint32_t target_len, fonts::PreviewEngine engine,
                              std::uint32_t last);

// The logo at target size, premultiplied (the caller turns it back into
// straight alpha). Vertical pass first, then horizontal.
codec::Image enlarge_premultiplied(const codec::Image& logo, std::uint32_t target_width,
                                        std::uint32_t target_height, fonts::PreviewEngine engine);

}  // namespace vel::logos
