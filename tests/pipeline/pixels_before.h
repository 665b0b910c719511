// The pixel stages as they were before their loops were reworked for speed;
// the current code must give the same bytes.
#pragma once

#include <optional>

#include "codec/image.h"
#include "codec/resample.h"
#include "scene/image_records.h"
#include "tone/apply_tone.h"

namespace before {
namespace resample {
vel::Result<vel::codec::Image> resize_before(const vel::codec::Image& src, uint32_t width, uint32_t height,
                                             vel::codec::Filter filter);
}
namespace crop_stage {
vel::Result<vel::codec::Image> bake_crop_before(const vel::codec::Image& src, const vel::scene::ExportCrop& crop,
                                                const std::optional<vel::scene::ExportCrop>& source_crop,
                                                double coord_width, double coord_height);
}
namespace tone_stage {
void apply_tone_before(vel::codec::Image& img, const vel::tone::ToneColorAdjustments& a);
}
}  // namespace before
