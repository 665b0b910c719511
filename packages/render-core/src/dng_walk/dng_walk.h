// Facts about DNG files and JPEG bytes that need no raw decode: the embedded
// preview JPEG, the full sensor size, and a JPEG's frame size.
//
// The DNG operations walk the file's IFDs (main chain first, then SubIFDs)
// with the bounded walker of tiff_reader.h: every IFD at most once, at most
// 512 entries per IFD, at most 8 children per SubIFDs entry, at most
// kMaxDngIfdVisits IFDs in all. They report on stderr with the "[DNG]" tag.
// All functions are pure over the given bytes and safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dng_walk/tiff_reader.h"

namespace vel::dng {

struct Dimensions {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Dimensions&) const = default;
};

// Real DNGs hold a handful of IFDs; this only stops crafted files.
inline constexpr std::size_t kMaxDngIfdVisits = 256;

// The largest (or, with want_smallest, the smallest) embedded JPEG, copied
// out of `file`. Candidates come from JPEGInterchangeFormat/Length, or from
// the first strip of a Compression 7 image; they must start with FF D8, and
// raw sensor data (PhotometricInterpretation CFA or LinearRaw) never counts,
// though a DNG may store it as lossless JPEG strips. Size
// ranks by the IFD's declared width x height, else the JPEG's frame size, else
// the byte length; ties keep the candidate visited first. Each new choice
// writes "[DNG] Found JPEG candidate: WxH (N bytes)".
std::optional<std::vector<std::uint8_t>> dng_embedded_jpeg(std::span<const std::uint8_t> file,
                                                           bool want_smallest);

// The largest width x height any IFD declares (in a DNG, the raw image in
// its SubIFD). Writes "[DNG] Full sensor dimensions from TIFF walk: ..." once
// the header is valid; a bad header gives nothing and no line.
// With `lazy`, the bytes are brought in through it as the walk reaches them.
std::optional<Dimensions> dng_full_dimensions(std::span<const std::uint8_t> file,
                                              const tiff::LazyBytes* lazy = nullptr);

// A rectangle of pixels: left, top, width, height.
struct PixelRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// Where the finished picture lies in the image dng_full_dimensions names:
// that IFD's DefaultCropOrigin/DefaultCropSize, which count from the top-left
// corner of its ActiveArea. Without an ActiveArea the whole image is active;
// without a default crop the whole active area is the picture. An area or
// crop that does not fit inside its frame is ignored. `full` is the image's
// declared size; `picture` equals (0, 0, full) when nothing is cut.
struct DngPictureArea {
    Dimensions full;
    PixelRect picture;
};
std::optional<DngPictureArea> dng_picture_area(std::span<const std::uint8_t> file,
                                               const tiff::LazyBytes* lazy = nullptr);

// The main image's data pieces (its strips, or its tiles) as the image that
// dng_full_dimensions names declares them, checked against the file's end:
// nothing when each lies wholly inside the file or the byte counts are not
// declared; otherwise a text naming the first piece that ends past the end.
// A file cut short loses its raw data, which a raw decoder may read as black.
std::optional<std::string> dng_raw_data_outside(std::span<const std::uint8_t> file,
                                                const tiff::LazyBytes* lazy = nullptr);

// Width and height from the first start-of-frame header (SOF0..SOF15 without
// DHT, JPG and DAC) whose sides are both non-zero.
// With `lazy`, only the bytes the scan reaches are brought in.
std::optional<Dimensions> get_jpeg_dimensions(std::span<const std::uint8_t> jpeg,
                                              const tiff::LazyBytes* lazy = nullptr);

// How many IFDs the walk visits in `file` (for checking the bounds).
std::size_t dng_walk_visits(std::span<const std::uint8_t> file);

}  // namespace vel::dng
