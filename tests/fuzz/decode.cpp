// The image decoders: the first byte picks the format, the rest is the file.
#include <span>

#include "codec/decode.h"
#include "fuzz_target.h"

VEL_FUZZ_TARGET(decode) {
    using vel::codec::ImageFormat;
    if (size < 1) return 0;
    static const ImageFormat formats[] = {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Tiff, ImageFormat::WebP,
                                          ImageFormat::Gif};
    const ImageFormat f = formats[data[0] % 5];
    auto r = vel::codec::decode_memory(std::span(data + 1, size - 1), f, {.max_alloc = 64u << 20});
    (void)r;
    return 0;
}
