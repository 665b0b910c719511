// The DNG walk over bytes brought in on demand, as the metadata readers use
// it on large files: it must read only bytes it asked for, so its answer over
// a buffer whose other bytes are garbage equals its answer over the whole.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "dng_walk/dng_walk.h"
#include "dng_walk/tiff_reader.h"
#include "fuzz_target.h"

namespace {

// Holds a filler byte everywhere until a range is ensured, then the file's
// bytes for exactly that range.
class StrictLazy final : public vel::tiff::LazyBytes {
public:
    StrictLazy(std::span<const std::uint8_t> file, std::uint8_t filler) : file_(file), buf_(file.size(), filler) {}
    std::span<const std::uint8_t> bytes() const { return {buf_.data(), buf_.size()}; }
    void ensure(const std::uint8_t* p, std::size_t len) const override {
        if (buf_.empty() || p < buf_.data() || p >= buf_.data() + buf_.size()) return;
        const std::size_t at = std::size_t(p - buf_.data());
        len = std::min(len, buf_.size() - at);
        std::memcpy(buf_.data() + at, file_.data() + at, len);
    }

private:
    std::span<const std::uint8_t> file_;
    mutable std::vector<std::uint8_t> buf_;
};

}  // namespace

VEL_FUZZ_TARGET(dng_walk_lazy) {
    const std::span<const std::uint8_t> file(data, size);
    const auto whole = vel::dng::dng_full_dimensions(file);
    // Two fillers, so that a byte read unasked cannot happen to match.
    for (const std::uint8_t filler : {std::uint8_t(0x00), std::uint8_t(0xA5)}) {
        const StrictLazy lazy(file, filler);
        const auto part = vel::dng::dng_full_dimensions(lazy.bytes(), &lazy);
        if (part != whole) {
            std::fprintf(stderr, "the lazy walk read bytes it never asked for (filler %02x)\n", filler);
            std::abort();
        }
    }
    return 0;
}
