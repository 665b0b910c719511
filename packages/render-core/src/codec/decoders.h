// One decoder per codec library; used through decode.h.
#pragma once

#include <span>
#include <string>

#include "codec/decode.h"

namespace vel::codec::detail {

Result<DecodedImage> decode_jpeg(std::span<const uint8_t> bytes, uint64_t max_alloc);
Result<DecodedImage> decode_png(std::span<const uint8_t> bytes, uint64_t max_alloc);
Result<DecodedImage> decode_tiff(std::span<const uint8_t> bytes, uint64_t max_alloc);
Result<DecodedImage> decode_webp(std::span<const uint8_t> bytes, uint64_t max_alloc);
Result<DecodedImage> decode_gif(std::span<const uint8_t> bytes, uint64_t max_alloc);

// Gives decoder failures one common wording: ImageFormat::WebP with "invalid header" becomes
// "Format error decoding WebP: invalid header". The name comes from format_name, so renaming a
// format there changes these texts as well.
inline Error decoding_error(ImageFormat f, const std::string& message) {
    return err(std::string("Format error decoding ") + format_name(f) + ": " + message);
}

}  // namespace vel::codec::detail
