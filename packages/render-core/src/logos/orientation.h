// EXIF orientation: finding it in an image container and applying it to pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "codec/format.h"
#include "codec/image.h"

namespace vel::logos {

// The Orientation tag (0x0112) of IFD0 of a TIFF-structured EXIF block;
// nothing when absent, outside 1..8 or unreadable.
std::optional<std::uint16_t> exif_orientation(std::span<const std::uint8_t> tiff);

// The orientation a file of this format records: the EXIF block of a JPEG
// (APP1), PNG (eXIf) or WebP (EXIF chunk), or IFD0 of a TIFF. GIF and BMP carry none.
std::optional<std::uint16_t> container_orientation(codec::ImageFormat format, std::span<const std::uint8_t> bytes);

// Rotations and flips of orientations 2..8; any other value leaves the image.
codec::Image apply_orientation(codec::Image img, std::uint16_t orientation);

}  // namespace vel::logos
