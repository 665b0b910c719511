/*
 * Recognises an image format by comparing the start of the content with a table of signatures and
 * returning the first match, or nothing. A mask lets a signature skip bytes that vary, as the size
 * field in a RIFF header does. A match covers just these few bytes, so the rest of the content may
 * still be damaged.
 */
#include "logos/image_format.h"

#include <string_view>

namespace vel::logos {

namespace {

// A mask, when present, must be as long as its magic, since both are read with the same index. The
// magics are sv literals because they contain zero bytes, at which a plain C string would end.
struct Signature {
    std::string_view magic;  // '?' in `mask` positions matches any byte
    std::string_view mask;   // empty: every byte must match
    ImageFormat format;
};

using namespace std::string_view_literals;

// Checked in order; the first match wins.
constexpr Signature kSignatures[] = {
    {"\x89PNG\r\n\x1a\n"sv, {}, ImageFormat::Png},
    {"\xff\xd8\xff"sv, {}, ImageFormat::Jpeg},
    {"GIF89a"sv, {}, ImageFormat::Gif},
    {"GIF87a"sv, {}, ImageFormat::Gif},
    {"RIFF\0\0\0\0WEBP"sv, "xxxx????xxxx"sv, ImageFormat::WebP},
    {"MM\0*"sv, {}, ImageFormat::Tiff},
    {"II*\0"sv, {}, ImageFormat::Tiff},
    {"MM\0+"sv, {}, ImageFormat::Tiff},  // BigTIFF
    {"II+\0"sv, {}, ImageFormat::Tiff},
    {"DDS "sv, {}, ImageFormat::Dds},
    {"BM"sv, {}, ImageFormat::Bmp},
    {"\0\0\1\0"sv, {}, ImageFormat::Ico},
    {"#?RADIANCE"sv, {}, ImageFormat::Hdr},
    {"P1"sv, {}, ImageFormat::Pnm},
    {"P2"sv, {}, ImageFormat::Pnm},
    {"P3"sv, {}, ImageFormat::Pnm},
    {"P4"sv, {}, ImageFormat::Pnm},
    {"P5"sv, {}, ImageFormat::Pnm},
    {"P6"sv, {}, ImageFormat::Pnm},
    {"P7"sv, {}, ImageFormat::Pnm},
    {"farbfeld"sv, {}, ImageFormat::Farbfeld},
    {"\0\0\0 ftypavif"sv, {}, ImageFormat::Avif},
    {"\0\0\0\x1c" "ftypavif"sv, {}, ImageFormat::Avif},
    {"\x76\x2f\x31\x01"sv, {}, ImageFormat::OpenExr},
    {"qoif"sv, {}, ImageFormat::Qoi},
};

bool matches(std::span<const std::uint8_t> bytes, const Signature& s) {
    // Content shorter than the signature cannot match, and the loop below relies on this check for
    // its indexing.
    if (bytes.size() < s.magic.size()) return false;
    for (std::size_t i = 0; i < s.magic.size(); ++i) {
        if (!s.mask.empty() && s.mask[i] == '?') continue;
        if (bytes[i] != std::uint8_t(s.magic[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes) {
    for (const Signature& s : kSignatures)
        if (matches(bytes, s)) return s.format;
    return std::nullopt;
}

}  // namespace vel::logos
