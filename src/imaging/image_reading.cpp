#include "imaging/image_reading.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "common/base64.h"
#include "common/diagnostics.h"
#include "dng_walk/tiff_reader.h"
#include "geometry/metadata/exif_block.h"
#include "geometry/metadata/file_bytes.h"
#include "imaging/raw_convert.h"

namespace vel::imaging {

std::string path_extension(std::string_view path) {
    const auto dot = path.rfind('.');
    std::string ext(dot == std::string_view::npos ? path : path.substr(dot + 1));
    for (auto& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

const char* image_media_type(std::span<const std::uint8_t> b) {
    auto starts = [&](std::initializer_list<std::uint8_t> sig) {
        return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
    };
    if (starts({0xFF, 0xD8, 0xFF})) return "image/jpeg";
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "image/png";
    if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) return "image/gif";
    if (starts({'I', 'I', 0x2A, 0x00}) || starts({'M', 'M', 0x00, 0x2A})) return "image/tiff";
    if (b.size() >= 12 && starts({'R', 'I', 'F', 'F'}) && std::equal(b.begin() + 8, b.begin() + 12, "WEBP")) return "image/webp";
    return nullptr;
}

std::optional<std::string> read_image_base64(const std::string& path) {
    if (path_extension(path) == "dng") {
        if (auto jpeg = extract_dng_jpeg_pick(path, 0)) {
            diag("DNG", "Extracted embedded JPEG: {} bytes from {}", jpeg->size(), path.c_str());
            if (const char* mime = image_media_type(*jpeg)) return std::string("data:") + mime + ";base64," + base64_encode(*jpeg);
        }
        diag("DNG", "WARNING: No JPEG found, sending raw bytes: {}", path.c_str());
    }
    const auto file = metadata::read_file_bytes(path);
    if (!file) return std::nullopt;
    // The type the bytes are, whatever the name says; bytes of no picture
    // type answer nothing, as an unreadable file does.
    const char* mime = image_media_type(file->bytes());
    if (!mime) {
        diag("Image", "Not a picture format the page can show: {}", path.c_str());
        return std::nullopt;
    }
    return std::string("data:") + mime + ";base64," + base64_encode(file->bytes());
}

namespace {

std::optional<std::uint32_t> first_long_or_short(const tiff::Reader& r, const tiff::Ifd& ifd, std::uint16_t tag) {
    const auto* e = ifd.find(tag);
    if (!e || e->count < 1 || (e->type != tiff::kLong && e->type != tiff::kShort)) return std::nullopt;
    return r.unsigned_at(*e, 0);
}

}  // namespace

namespace {

// The thumbnail of IFD1 inside the file's EXIF block; `lazy` brings in the
// bytes as the reader reaches them (nothing else of the file is read).
std::optional<std::string> thumbnail_from(std::span<const std::uint8_t> file, const tiff::LazyBytes* lazy) {
    const auto stream = metadata::find_exif_stream(file, lazy);
    if (!stream) return std::nullopt;
    const auto reader = tiff::Reader::open(*stream, lazy);
    if (!reader) return std::nullopt;
    const auto ifd0 = reader->read_ifd(reader->first_ifd());
    if (!ifd0 || !ifd0->next || *ifd0->next == 0) return std::nullopt;
    const auto ifd1 = reader->read_ifd(*ifd0->next);
    if (!ifd1) return std::nullopt;
    const auto offset = first_long_or_short(*reader, *ifd1, 513);
    const auto length = first_long_or_short(*reader, *ifd1, 514);
    if (!offset || !length) return std::nullopt;
    const auto data = reader->data();
    if (std::uint64_t(*offset) + *length > data.size() || *length < 2) return std::nullopt;
    const auto jpeg = data.subspan(*offset, *length);
    if (lazy) lazy->ensure(jpeg.data(), jpeg.size());
    if (jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
    return "data:image/jpeg;base64," + base64_encode(jpeg);
}

}  // namespace

std::optional<std::string> read_thumbnail_base64(const std::string& path) {
    if (path_extension(path) == "dng") {
        auto jpeg = extract_dng_jpeg_pick(path, 1);
        if (!jpeg) return std::nullopt;
        return "data:image/jpeg;base64," + base64_encode(*jpeg);
    }
    // The EXIF block is read in blocks of 8,192 bytes as the reader reaches it.
    if (auto file = metadata::LazyFile::open(path, metadata::kMaxPhotoFileBytes, 8192)) {
        auto out = thumbnail_from(file->bytes(), &*file);
        // A read that failed or came up short: nothing read can be trusted.
        if (file->failed()) return std::nullopt;
        return out;
    }
    // No address range to spare (strict overcommit): the whole file.
    const auto file = metadata::read_file_bytes(path);
    if (!file) return std::nullopt;
    return thumbnail_from(file->bytes(), nullptr);
}

}  // namespace vel::imaging
