// Recognising an image format from the first bytes of its content, including
// formats that have no decoder here (so a refusal can name them).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "codec/format.h"

namespace vel::logos {

using codec::ImageFormat;

// Nothing when no signature matches (TGA, for one, has none).
std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes);

// The codec's spelling of a format ("Ico", "Avif", "Qoi", ...).
inline std::string_view image_format_name(ImageFormat f) { return codec::format_name(f); }

}  // namespace vel::logos
