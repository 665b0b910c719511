// Giving a JPEG made from a DNG (by the raw decoder, an image tool or the
// embedded preview) the DNG's camera metadata: a selection of its EXIF and
// its XMP packet.
#pragma once

#include <span>

#include "common/result.h"
#include "metadata/exif_writer.h"
#include "metadata/jpeg_segments.h"

namespace vel::metadata {

struct DngEnrichedJpeg {
    Bytes jpeg;
    bool exif_added = false;
    bool xmp_added = false;
};

// Never fails: whatever cannot be read or written is left out and the flags
// say what was added. With nothing added the JPEG comes back as it came in.
DngEnrichedJpeg enrich_dng_temp_jpeg(Bytes dng, Bytes jpeg);

// The carried EXIF fields of a DNG, read strictly (any malformed entry in
// IFD0, IFD1, the Exif, GPS or Interoperability IFD fails the read), values
// in big-endian order: IFD0's Make, Model, Orientation, Software, DateTime,
// Artist and Copyright; the Exif IFD without MakerNote and without the
// Interoperability pointer; the whole GPS IFD.
struct CarriedExif {
    std::vector<TiffFieldBE> ifd0, exif, gps;
    bool empty() const { return ifd0.empty() && exif.empty() && gps.empty(); }
};
Result<CarriedExif> read_carried_exif(std::span<const std::uint8_t> file);

}  // namespace vel::metadata
