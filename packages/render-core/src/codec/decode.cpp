/*
 * Picks a decoder for image bytes and runs it under the caller's memory limit. A named file goes
 * from decode_file to decode_source, which takes the format from the extension, reads the whole
 * stream and passes the bytes to decode_memory. Bytes without a name enter through decode_bytes,
 * which inspects their content instead and joins the same path at decode_memory.
 */
#include "codec/decode.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "codec/decoders.h"
#include "io/read_capped_file.h"

namespace vel::codec {

Result<std::vector<uint8_t>> read_stream(std::FILE* file, uint64_t cap) {
    std::vector<uint8_t> out;
    uint8_t buf[1 << 16];
    for (;;) {
        const size_t n = std::fread(buf, 1, sizeof buf, file);
        if (n > 0) {
            // Tested before appending, so the vector never holds more than cap bytes. With a cap
            // of 100000, reads of 65536 and 34464 bytes pass; one byte more fails.
            if (out.size() + n > cap) return err(kMemoryLimitText);
            out.insert(out.end(), buf, buf + n);
        }
        // A short count from fread means end of file or an error, and only ferror tells them
        // apart. EIO stands in when errno was left at 0.
        if (n < sizeof buf) {
            if (std::ferror(file)) return err(os_error_text(errno ? errno : EIO));
            break;
        }
    }
    return out;
}

Result<DecodedImage> decode_memory(std::span<const uint8_t> bytes, ImageFormat format, const DecodeLimits& limits) {
    switch (format) {
        case ImageFormat::Jpeg: return detail::decode_jpeg(bytes, limits.max_alloc);
        case ImageFormat::Png: return detail::decode_png(bytes, limits.max_alloc);
        case ImageFormat::Tiff: return detail::decode_tiff(bytes, limits.max_alloc);
        case ImageFormat::WebP: return detail::decode_webp(bytes, limits.max_alloc);
        case ImageFormat::Gif: return detail::decode_gif(bytes, limits.max_alloc);
        default: return err(std::string("The image format ") + format_name(format) + " is not supported");
    }
}

Result<DecodedImage> decode_bytes(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    const auto format = guess_format(bytes);
    if (!format) return err("The image format could not be determined");
    return decode_memory(bytes, *format, limits);
}

Result<ImageFormat> decodable_format(std::string_view path) {
    VEL_TRY(ImageFormat format, format_by_name(path));
    if (!has_decoder(format)) return err(std::string("The image format ") + format_name(format) + " is not supported");
    return format;
}

Result<DecodedImage> decode_source(std::FILE* file, std::string_view path, const DecodeLimits& limits) {
    // Takes ownership before the first step that can return early, so a rejected extension still
    // closes the file.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(file, &std::fclose);
    VEL_TRY(ImageFormat format, decodable_format(path));
    // The file's bytes count against the same limit as the pixels.
    VEL_TRY(std::vector<uint8_t> bytes, read_stream(owned.get(), limits.max_alloc));
    // The bytes are all in memory now, so the file is closed before decoding starts.
    owned.reset();
    return decode_memory(bytes, format, limits);
}

Result<DecodedImage> decode_file(const std::string& path, const DecodeLimits& limits) {
    VEL_CHECK(decodable_format(path));  // the format is settled before the file is opened
    VEL_TRY(const int fd, io::open_regular_file(path));
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        // A failed fdopen leaves the descriptor with us. errno is saved first because close may
        // overwrite it.
        const int e = errno;
        ::close(fd);
        return err(os_error_text(e));
    }
    return decode_source(f, path, limits);
}

}  // namespace vel::codec
