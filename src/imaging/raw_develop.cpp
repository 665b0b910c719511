/*
 * Connects LibRaw's view of a RAW file with the file's own structure. RawDataErrors turns LibRaw's
 * damage callback into a state that can be asked after each step, while read_dng_layout supplies
 * the picture area that picture_in_developed later maps onto the developed pixels.
 */
#include "imaging/raw_develop.h"

#include <fmt/format.h>

#include "geometry/metadata/file_bytes.h"

namespace vel::imaging {

RawDataErrors::RawDataErrors(LibRaw& raw) { raw.set_dataerror_handler(&RawDataErrors::on_error, this); }

void RawDataErrors::on_error(void* self, const char*, int offset) {
    auto* errors = static_cast<RawDataErrors*>(self);
    // Later reports are often consequences of the first, so only that one is kept.
    if (errors->any()) return;
    errors->first_ = offset < 0 ? std::string("unexpected end of file in the raw data")
                                : fmt::format("corrupted raw data near byte {}", offset);
}

DngLayout read_dng_layout(const std::string& path) {
    DngLayout out;
    // Only the IFDs are read in, not the raw data.
    auto file = metadata::LazyFile::open(path);
    if (!file) return out;
    auto area = dng::dng_picture_area(file->bytes(), &*file);
    auto missing = dng::dng_raw_data_outside(file->bytes(), &*file);
    // The walks above fetch bytes on demand, so a read failure shows only now, and their answers
    // are then dropped.
    if (file->failed()) return out;
    out.area = area;
    out.missing_data = std::move(missing);
    return out;
}

std::optional<dng::PixelRect> picture_in_developed(const dng::DngPictureArea& area, const LibRaw& raw,
                                                   std::uint32_t width, std::uint32_t height) {
    const auto& s = raw.imgdata.sizes;
    if (raw.imgdata.idata.dng_version == 0 || s.pixel_aspect != 1.0) return std::nullopt;
    if (area.full != dng::Dimensions{s.raw_width, s.raw_height}) return std::nullopt;
    if (width != s.width || height != s.height) return std::nullopt;
    // The picture in the developed image's pixels, clipped to it.
    const std::int64_t x0 = std::max<std::int64_t>(std::int64_t(area.picture.x) - s.left_margin, 0);
    // Signed 64-bit arithmetic lets the difference go negative before clipping: a picture at y = 4
    // under a top margin of 10 gives -6, which becomes 0.
    const std::int64_t y0 = std::max<std::int64_t>(std::int64_t(area.picture.y) - s.top_margin, 0);
    const std::int64_t x1 =
        std::min<std::int64_t>(std::int64_t(area.picture.x) + area.picture.width - s.left_margin, width);
    const std::int64_t y1 =
        std::min<std::int64_t>(std::int64_t(area.picture.y) + area.picture.height - s.top_margin, height);
    // After clipping, nothing of the picture may be left inside the image.
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    const dng::PixelRect r{std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(x1 - x0), std::uint32_t(y1 - y0)};
    if (r == dng::PixelRect{0, 0, width, height}) return std::nullopt;
    return r;
}

}  // namespace vel::imaging
