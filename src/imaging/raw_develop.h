// What both RAW develop paths (the converter process and the in-process
// linear develop) do around LibRaw: refuse damaged raw data, and cut the
// developed image to the DNG's default crop.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <libraw/libraw.h>

#include "dng_walk/dng_walk.h"

namespace vel::imaging {

// LibRaw reports short reads and damaged data through a callback whose
// default only prints, and then develops what it has: black or garbage.
// Installed on construction, before the file is opened; keeps the first
// report.
class RawDataErrors {
public:
    explicit RawDataErrors(LibRaw& raw);
    RawDataErrors(const RawDataErrors&) = delete;
    RawDataErrors& operator=(const RawDataErrors&) = delete;

    bool any() const { return !first_.empty(); }
    const std::string& first() const { return first_; }

private:
    static void on_error(void* self, const char* file, int offset);
    std::string first_;
};

// A DNG's layout from its own structure: where the picture lies in the full
// image, and why raw data is missing when the file was cut short. Both
// empty for a file that is not TIFF-structured or cannot be read.
struct DngLayout {
    std::optional<dng::DngPictureArea> area;
    std::optional<std::string> missing_data;
};
DngLayout read_dng_layout(const std::string& path);

// Where the picture lies in LibRaw's developed image of `width` x `height`:
// the picture moved by LibRaw's margins and clipped to the image. Nothing
// when the whole image is the picture, or when the developed image is not
// LibRaw's visible area pixel for pixel (not a DNG, another raw size,
// stretched or turned), so that no mapping is known.
std::optional<dng::PixelRect> picture_in_developed(const dng::DngPictureArea& area, const LibRaw& raw,
                                                   std::uint32_t width, std::uint32_t height);

// An interleaved image of `width` pixels a row cut to a rectangle inside it.
template <class T>
std::vector<T> cut_to(std::span<const T> pixels, std::uint32_t width, unsigned channels, const dng::PixelRect& r) {
    std::vector<T> out;
    out.reserve(std::size_t(r.width) * r.height * channels);
    for (std::uint32_t y = r.y; y < r.y + r.height; ++y) {
        const auto row = pixels.subspan((std::size_t(y) * width + r.x) * channels, std::size_t(r.width) * channels);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace vel::imaging
