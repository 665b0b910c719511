// read_exif over a file on disk, which reads only the parts it needs (the
// structure, then windows around the XMP keys), must give exactly what the
// same bytes give when held whole. The first byte picks the file name, the
// next two (little-endian) where a 144 KiB run of zeros goes into the rest,
// so that XMP keys and offsets land past the first blocks of the lazy reader.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "geometry/metadata/read_exif.h"
#include "json/document.h"

VEL_FUZZ_TARGET(exif_file) {
    using namespace vel::metadata;
    if (size < 3) return 0;
    static const char* const names[] = {"photo.jpg", "photo.dng", "photo.tif", "photo.png"};
    const std::uint8_t* body = data + 3;
    const std::size_t n = size - 3;
    const std::size_t split = std::min<std::size_t>(n, data[1] | std::size_t(data[2]) << 8);
    std::vector<std::uint8_t> file(body, body + split);
    file.resize(file.size() + (144u << 10), 0);
    file.insert(file.end(), body + split, body + n);

    static const std::filesystem::path dir = [] {
        const std::filesystem::path shm = "/dev/shm";
        auto d = (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) /
                 ("velmorant-fuzz-exif-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    const std::string path = (dir / names[data[0] % 4]).string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    const auto lazy = read_exif(path);
    const auto whole = read_exif_bytes(file, path, file.size());
    std::remove(path.c_str());
    const std::string a = lazy ? vel::json::dump(to_json(*lazy)) : "none";
    const std::string b = whole ? vel::json::dump(to_json(*whole)) : "none";
    if (a != b) {
        std::fprintf(stderr, "read from the file:  %s\nread from memory:    %s\n", a.c_str(), b.c_str());
        std::abort();
    }
    return 0;
}
