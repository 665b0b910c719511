// EXIF orientation: reading it from an EXIF block and applying it to pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "raster/rgba_image.h"

namespace vel::logos {

// The Orientation tag (0x0112) of IFD0 of a TIFF-structured EXIF block (the
// bytes after "Exif\0\0"); nothing when absent, out of 1..8 or unreadable.
std::optional<std::uint16_t> exif_orientation(std::span<const std::uint8_t> tiff);

// Rotations and flips of orientations 2..8; any other value leaves the image.
raster::RgbaImage apply_orientation(raster::RgbaImage img, std::uint16_t orientation);

}  // namespace vel::logos
