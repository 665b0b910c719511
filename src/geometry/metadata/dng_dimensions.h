// The full sensor size of a DNG file on disk.
#pragma once

#include <optional>
#include <string>

#include "dng_walk/dng_walk.h"

namespace vel::metadata {

// Reads the whole file (nothing when it cannot be read) and answers
// dng::dng_full_dimensions of its bytes.
std::optional<dng::Dimensions> get_dng_full_dimensions(const std::string& path);

}  // namespace vel::metadata
