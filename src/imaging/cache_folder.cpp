#include <system_error>

#include "imaging/cache_paths.h"

namespace vel::imaging {

// Stand-in until the shell's cache folder arrives.
std::filesystem::path cache_folder() {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    dir /= "velmorant_cache";
    std::filesystem::create_directories(dir, ec);
    return dir;
}

}  // namespace vel::imaging
