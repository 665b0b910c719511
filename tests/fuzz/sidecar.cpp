// The sidecar store's reader and writer over a real file: whatever bytes a
// sidecar holds, loading answers exactly them when they are UTF-8 within the
// cap and an error otherwise, and saving what was loaded gives it back.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "workspace/sidecars.h"

namespace {

// UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing
// past U+10FFFF. Written apart from the store's own check on purpose.
bool is_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        std::uint32_t cp = 0, min = 0;
        if (b < 0x80) len = 1, cp = b;
        else if ((b & 0xE0) == 0xC0) len = 2, cp = b & 0x1F, min = 0x80;
        else if ((b & 0xF0) == 0xE0) len = 3, cp = b & 0x0F, min = 0x800;
        else if ((b & 0xF8) == 0xF0) len = 4, cp = b & 0x07, min = 0x10000;
        else return false;
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

}  // namespace

VEL_FUZZ_TARGET(sidecar) {
    using namespace vel::workspace;
    static const std::filesystem::path dir = [] {
        const std::filesystem::path shm = "/dev/shm";
        auto d = (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) /
                 ("velmorant-fuzz-sidecar-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    const std::string photo = (dir / "photo.jpg").string();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(sidecar_path(photo), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    auto loaded = load_sidecar(photo);
    if (loaded.ok() != is_utf8(bytes) || (loaded.ok() && (!*loaded || **loaded != bytes))) {
        std::fprintf(stderr, "load_sidecar disagrees with the bytes: %s\n",
                     loaded.ok() ? "loaded" : loaded.error().c_str());
        std::abort();
    }
    if (loaded.ok()) {
        // A save of the loaded text over the file reads back the same.
        if (!save_sidecar(photo, **loaded).ok()) std::abort();
        auto again = load_sidecar(photo);
        if (!again.ok() || !*again || **again != bytes) std::abort();
    }
    if (!delete_sidecar(photo).ok()) std::abort();
    return 0;
}
