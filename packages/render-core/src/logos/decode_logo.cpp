#include "logos/decode_logo.h"

#include <fmt/format.h>

#include "io/read_capped_file.h"
#include "logos/bmp_decode.h"
#include "logos/image_format.h"
#include "logos/logo_codecs.h"
#include "logos/orientation.h"

namespace vel::logos {

Result<std::vector<std::uint8_t>> read_logo_file(const std::string& path) {
    return io::read_regular_file(path, kMaxLogoFileBytes);
}

namespace {

Result<DecodedLogo> decode_by_format(ImageFormat format, std::span<const std::uint8_t> bytes) {
    switch (format) {
        case ImageFormat::Png: return decode_png_logo(bytes, kLogoDecodeLimitBytes);
        case ImageFormat::Jpeg: return decode_jpeg_logo(bytes, kLogoDecodeLimitBytes);
        case ImageFormat::Gif: return decode_gif_logo(bytes, kLogoDecodeLimitBytes);
        case ImageFormat::WebP: return decode_webp_logo(bytes, kLogoDecodeLimitBytes);
        case ImageFormat::Tiff: return decode_tiff_logo(bytes, kLogoDecodeLimitBytes);
        case ImageFormat::Bmp: {
            VEL_TRY(auto img, decode_bmp(bytes, kLogoDecodeLimitBytes));
            return DecodedLogo{std::move(img), std::nullopt};
        }
        default:
            return err(fmt::format("{} is not a logo format the preview draws", image_format_name(format)));
    }
}

}  // namespace

Result<raster::RgbaImage> decode_logo_bytes(std::span<const std::uint8_t> bytes) {
    const auto format = sniff_image_format(bytes);
    if (!format) return err("The image format could not be determined");
    VEL_TRY(DecodedLogo decoded, decode_by_format(*format, bytes));
    if (decoded.image.width == 0 || decoded.image.height == 0) return err("The image is empty");
    return apply_orientation(std::move(decoded.image), decoded.orientation.value_or(1));
}

}  // namespace vel::logos
