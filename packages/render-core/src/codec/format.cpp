/*
 * Maps image formats to display names, file extensions and leading-byte signatures. Lookup by name
 * uses only the path text and can return formats that has_decoder rejects, whereas recognition by
 * content yields only formats it accepts. Everything works from constants and the arguments,
 * without shared mutable state.
 */
#include "codec/format.h"

#include <cstring>
#include <string>

namespace vel::codec {

// These names appear in error messages, such as "Format error decoding Jpeg: ...". The final "?"
// is reached only by a value outside the enumerators.
const char* format_name(ImageFormat f) {
    switch (f) {
        case ImageFormat::Png: return "Png";
        case ImageFormat::Jpeg: return "Jpeg";
        case ImageFormat::Gif: return "Gif";
        case ImageFormat::WebP: return "WebP";
        case ImageFormat::Pnm: return "Pnm";
        case ImageFormat::Tiff: return "Tiff";
        case ImageFormat::Tga: return "Tga";
        case ImageFormat::Dds: return "Dds";
        case ImageFormat::Bmp: return "Bmp";
        case ImageFormat::Ico: return "Ico";
        case ImageFormat::Hdr: return "Hdr";
        case ImageFormat::OpenExr: return "OpenExr";
        case ImageFormat::Farbfeld: return "Farbfeld";
        case ImageFormat::Avif: return "Avif";
        case ImageFormat::Qoi: return "Qoi";
    }
    return "?";
}

// Keep this list in step with the signatures in guess_format.
bool has_decoder(ImageFormat f) {
    switch (f) {
        case ImageFormat::Jpeg: case ImageFormat::Png: case ImageFormat::Tiff:
        case ImageFormat::WebP: case ImageFormat::Gif: return true;
        default: return false;
    }
}

Result<ImageFormat> format_by_name(std::string_view path) {
    std::string_view name = path;
    // Directories are cut off first so that a dot in one is not taken for an extension:
    // "a.b/photo" leaves "photo" and fails, instead of yielding "b/photo".
    if (auto slash = name.find_last_of('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
    const auto dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension (".jpg" has none).
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return err("The image format could not be determined");
    // The original spelling is kept for the error text while a folded copy is matched:
    // "dir/Photo.JPG" gives "JPG" here, is looked up as "jpg" and returns Jpeg.
    const std::string_view ext_raw = name.substr(dot + 1);
    std::string ext(ext_raw);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    struct Entry {
        const char* ext;
        ImageFormat fmt;
    };
    static const Entry table[] = {
        {"jpg", ImageFormat::Jpeg},  {"jpeg", ImageFormat::Jpeg}, {"jfif", ImageFormat::Jpeg},
        {"png", ImageFormat::Png},   {"apng", ImageFormat::Png},  {"tif", ImageFormat::Tiff},
        {"tiff", ImageFormat::Tiff}, {"gif", ImageFormat::Gif},   {"webp", ImageFormat::WebP},
        {"bmp", ImageFormat::Bmp},   {"ico", ImageFormat::Ico},   {"tga", ImageFormat::Tga},
        {"dds", ImageFormat::Dds},   {"hdr", ImageFormat::Hdr},   {"exr", ImageFormat::OpenExr},
        {"qoi", ImageFormat::Qoi},   {"avif", ImageFormat::Avif}, {"ff", ImageFormat::Farbfeld},
        {"pbm", ImageFormat::Pnm},   {"pam", ImageFormat::Pnm},   {"ppm", ImageFormat::Pnm},
        {"pgm", ImageFormat::Pnm},   {"pnm", ImageFormat::Pnm},
    };
    for (const auto& e : table)
        if (ext == e.ext) return e.fmt;
    // The extension is shown as given (not folded).
    return err("The file extension `." + std::string(ext_raw) + "` was not recognized as an image format");
}

std::optional<ImageFormat> guess_format(std::span<const uint8_t> b) {
    // The size test comes first, so short or empty input simply fails to match and is not read
    // past its end. Lengths are passed explicitly because the TIFF signatures contain a zero byte.
    auto starts = [&](const char* sig, size_t n, size_t at = 0) {
        return b.size() >= at + n && std::memcmp(b.data() + at, sig, n) == 0;
    };
    if (starts("\xFF\xD8\xFF", 3)) return ImageFormat::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n", 8)) return ImageFormat::Png;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return ImageFormat::Gif;
    // RIFF is a container shared with other file types, so the tag at offset 8 decides. Bytes 4 to
    // 7 hold the chunk size and are skipped; at least 12 bytes are needed.
    if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return ImageFormat::WebP;
    // TIFF has two signatures, one for each byte order.
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return ImageFormat::Tiff;
    return std::nullopt;
}

}  // namespace vel::codec
