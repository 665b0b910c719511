#include "geometry/metadata/dng_dimensions.h"

#include "geometry/metadata/file_bytes.h"

namespace vel::metadata {

std::optional<dng::Dimensions> get_dng_full_dimensions(const std::string& path) {
    // Only the IFDs the walk visits are read in.
    auto file = LazyFile::open(path);
    if (!file) {
        auto whole = read_file_bytes(path);
        if (!whole) return std::nullopt;
        return dng::dng_full_dimensions(whole->bytes());
    }
    auto dims = dng::dng_full_dimensions(file->bytes(), &*file);
    if (file->failed()) return std::nullopt;
    return dims;
}

}  // namespace vel::metadata
