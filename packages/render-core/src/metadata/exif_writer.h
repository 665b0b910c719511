// Writes EXIF fields as a big-endian TIFF structure: IFD0, then the Exif IFD
// and the GPS IFD when they have fields. No thumbnail IFD.
#pragma once

#include <cstdint>
#include <vector>

#include "common/result.h"
#include "metadata/exif_tags.h"
#include "metadata/jpeg_segments.h"

namespace vel::metadata {

// One field with its value bytes in big-endian order.
struct TiffFieldBE {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    Bytes value;
};

// Bytes per element of a TIFF field type (1..12), 0 for an unknown type.
std::uint32_t tiff_type_size(std::uint16_t type);

// Converts value bytes stored in the other byte order to big-endian, element
// by element (rationals swap each half). Fails on an unknown type or a value
// whose size does not match its count.
Result<Bytes> value_to_big_endian(std::uint16_t type, std::uint32_t count, Bytes value, bool little_endian);

// Fails when a field is malformed (unknown type, size not matching its
// count), a tag stands twice in one IFD, IFD0 carries its own pointer tags,
// or the result would not fit a 32-bit TIFF.
Result<Bytes> write_exif_big_endian(std::vector<TiffFieldBE> ifd0, std::vector<TiffFieldBE> exif,
                                    std::vector<TiffFieldBE> gps);

}  // namespace vel::metadata
