// Photo metadata as the read_exif command sees it: the first byte picks the
// file name (the DNG rule hangs on it), the rest is the file.
#include <span>
#include <string>

#include "fuzz_target.h"
#include "geometry/metadata/read_exif.h"

VEL_FUZZ_TARGET(exif) {
    if (size < 1) return 0;
    static const char* const names[] = {"photo.jpg", "photo.dng", "photo.tif", "photo.png"};
    const std::string name = names[data[0] % 4];
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    if (auto d = vel::metadata::read_exif_bytes(file, name, file.size())) (void)vel::metadata::to_json(*d);
    return 0;
}
