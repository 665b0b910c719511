/*
 * Turns a logo's bytes into straight-alpha RGBA: the content's signature picks the decoder, an
 * image with a zero side is refused, and the container's orientation is applied last. BMP goes to
 * the decoder in this directory and the other five drawable formats through the codec library, all
 * under the same size limit.
 */
#include "logos/decode_logo.h"

#include <fmt/format.h>

#include "io/read_capped_file.h"
#include "logos/bmp_decode.h"
#include "logos/image_format.h"
#include "codec/decode.h"
#include "logos/orientation.h"

namespace vel::logos {

Result<std::vector<std::uint8_t>> read_logo_file(const std::string& path) {
    return io::read_regular_file(path, kMaxLogoFileBytes);
}

namespace {

Result<codec::Image> decode_pixels(ImageFormat format, std::span<const std::uint8_t> bytes) {
    switch (format) {
        case ImageFormat::Bmp: return decode_bmp(bytes, kLogoDecodeLimitBytes);
        case ImageFormat::Png:
        case ImageFormat::Jpeg:
        case ImageFormat::Gif:
        case ImageFormat::WebP:
        case ImageFormat::Tiff: {
            VEL_TRY(codec::DecodedImage decoded, codec::decode_memory(bytes, format, {kLogoDecodeLimitBytes}));
            return codec::to_rgba8(std::move(decoded));
        }
        // Formats that the signature table knows but nothing here draws, such as Ico or Avif, end
        // up here, so the error can name the format.
        default:
            return err(fmt::format("{} is not a logo format the preview draws", image_format_name(format)));
    }
}

}  // namespace

Result<codec::Image> decode_logo_bytes(std::span<const std::uint8_t> bytes) {
    const auto format = sniff_image_format(bytes);
    if (!format) return err("The image format could not be determined");
    VEL_TRY(codec::Image img, decode_pixels(*format, bytes));
    if (img.width == 0 || img.height == 0) return err("The image is empty");
    // An unreadable orientation means none applies.
    return apply_orientation(std::move(img), container_orientation(*format, bytes).value_or(1));
}

}  // namespace vel::logos
