// The EXIF block of a photo file: found in its container (JPEG APP1, PNG
// eXIf chunk, or the file itself for TIFF and DNG) and read with the shared
// TIFF reader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "dng_walk/tiff_reader.h"

namespace vel::metadata {

enum class ExifDir { Primary, Exif, Gps };

class ExifBlock {
public:
    // Nothing when the container is not recognised, holds no EXIF, or the
    // block's header or first IFD cannot be read. A damaged Exif or GPS IFD
    // only leaves its tags absent. Their pointers may be stored as LONG or,
    // as some editors write them, as a positive SLONG.
    // With `lazy`, bytes are brought in through it as they are reached.
    static std::optional<ExifBlock> from_file(std::span<const std::uint8_t> file,
                                              const tiff::LazyBytes* lazy = nullptr);

    const tiff::Reader& reader() const { return reader_; }
    const tiff::Entry* find(ExifDir dir, std::uint16_t tag) const;

    // The value as text: an ASCII value as its first string in double
    // quotes (Copyright: every string, each quoted, joined by ", "); numbers
    // joined by ", " (rationals as "n/d"). With `as_date_time`,
    // an ASCII value that reads as "YYYY:MM:DD HH:MM:SS" becomes
    // "YYYY-MM-DD HH:MM:SS". Control characters appear as \xNN.
    std::string text(const tiff::Entry& e, bool as_date_time = false) const;

private:
    explicit ExifBlock(tiff::Reader r) : reader_(r) {}
    tiff::Reader reader_;
    tiff::Ifd primary_;
    std::optional<tiff::Ifd> exif_;
    std::optional<tiff::Ifd> gps_;
};

// The TIFF stream of the EXIF block inside a container, when there is one.
std::optional<std::span<const std::uint8_t>> find_exif_stream(std::span<const std::uint8_t> file,
                                                              const tiff::LazyBytes* lazy = nullptr);

}  // namespace vel::metadata
