// Recognising an image format from the first bytes of its content.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vel::logos {

enum class ImageFormat { Png, Jpeg, Gif, WebP, Pnm, Tiff, Tga, Dds, Bmp, Ico, Hdr, OpenExr, Farbfeld, Avif, Qoi };

// Nothing when no signature matches (TGA, for one, has none).
std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes);

// The codec's spelling of a format ("Ico", "Avif", "Qoi", ...).
std::string_view image_format_name(ImageFormat f);

}  // namespace vel::logos
