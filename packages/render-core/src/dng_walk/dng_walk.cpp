/*
 * Finds the embedded JPEGs, the largest declared image and its crop in a DNG by walking its
 * directories, without decoding any raw data. The DNG functions open a tiff::Reader, give up when
 * the header is bad, and run walk_dng with a visitor that keeps the best directory or span seen so
 * far. largest_image is the shared step behind the full size, the picture area and the truncation
 * check, so those three answers describe the same directory. The JPEG frame scan stands apart: it
 * works on plain JPEG bytes, and also ranks embedded JPEGs whose directory declares no size. No
 * state outlives a call.
 */
#include "dng_walk/dng_walk.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include <fmt/format.h>

#include "common/diagnostics.h"
#include "dng_walk/tiff_reader.h"

namespace vel::dng {
namespace {

// TIFF and DNG tag numbers, compared with the tag of each directory entry. The offset and length
// tags work in pairs: a pair with one half absent is not used.
constexpr std::uint16_t kImageWidth = 256;
constexpr std::uint16_t kImageLength = 257;
constexpr std::uint16_t kCompression = 259;
constexpr std::uint16_t kPhotometric = 262;
constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kSubIfds = 330;
constexpr std::uint16_t kJpegOffset = 513;
constexpr std::uint16_t kJpegLength = 514;
constexpr std::uint16_t kDefaultCropOrigin = 50719;
constexpr std::uint16_t kDefaultCropSize = 50720;
constexpr std::uint16_t kActiveArea = 50829;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;
// Pieces checked per image; a real raw image has at most a few thousand.
constexpr std::uint32_t kMaxCheckedPieces = 1 << 16;

tiff::WalkLimits dng_limits() {
    tiff::WalkLimits l;
    // Only the directory cap is set here; the entry and child caps keep the defaults of
    // WalkLimits.
    l.max_ifds = kMaxDngIfdVisits;
    return l;
}

// The walk shared by the DNG functions, so they see the same directories in the same order. That
// order decides ties, because the visitors replace their choice only on a strict improvement.
tiff::WalkStats walk_dng(const tiff::Reader& r, const std::function<void(const tiff::Ifd&)>& visit) {
    return tiff::walk(r, {kSubIfds}, dng_limits(), visit);
}

// Reads the entry's value field without looking at its count, so it suits tags that hold one
// value. With several values that do not fit, the field holds their offset instead.
std::optional<std::uint32_t> tag_value(const tiff::Reader& r, const tiff::Ifd& ifd,
                                       std::uint16_t tag) {
    if (const auto* e = ifd.find(tag)) return r.field_value(*e);
    return std::nullopt;
}

// First value of StripOffsets / StripByteCounts.
std::optional<std::uint32_t> first_strip_value(const tiff::Reader& r, const tiff::Entry& e) {
    // No values means nothing to point at (reading the field as an offset
    // would pick up whatever the file holds there).
    if (e.count == 0) return std::nullopt;
    if (e.count == 1) return r.field_value(e);
    // Two SHORTs take exactly the four bytes of the field, so the first is read in place. From
    // three SHORTs or two LONGs on, the field holds the offset of the list.
    if (e.count == 2 && e.type == tiff::kShort) return r.field_short(e, 0);
    const std::uint32_t at = r.field_u32(e);
    if (e.type == tiff::kShort) return r.u16(at);
    if (e.type == tiff::kLong) return r.u32(at);
    return std::nullopt;
}

// A byte range counted from the start of the file. The sides are 64 bits wide so that the sum of
// two 32-bit file values cannot wrap.
struct Span {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Returns the directory's JPEG range only after checking that it lies inside the file and starts
// with FF D8, so the caller can take a subspan of it without further checks.
std::optional<Span> jpeg_candidate(const tiff::Reader& r, const tiff::Ifd& ifd) {
    const std::uint64_t size = r.data().size();
    // Raw sensor data stored as lossless JPEG starts with FF D8 too, but no
    // viewer shows it: a colour-filter or linear-raw image is never a preview.
    if (auto photometric = tag_value(r, ifd, kPhotometric); photometric == 32803u || photometric == 34892u)
        return std::nullopt;
    std::optional<Span> c;
    auto off = tag_value(r, ifd, kJpegOffset);
    auto len = tag_value(r, ifd, kJpegLength);
    // A complete offset and length pair wins over strips. If that pair then fails the checks
    // below, the directory gives no candidate, even when it also has usable strips.
    if (off && len) {
        c = Span{*off, *len};
    } else if (tag_value(r, ifd, kCompression) == 7u) {
        const auto* so = ifd.find(kStripOffsets);
        const auto* sc = ifd.find(kStripByteCounts);
        if (!so || !sc) return std::nullopt;
        auto o = first_strip_value(r, *so);
        auto l = first_strip_value(r, *sc);
        if (!o || !l) return std::nullopt;
        c = Span{*o, *l};
    } else {
        return std::nullopt;
    }
    // Offset 0 would point at the TIFF header, so it counts as unset. A range that ends exactly at
    // the end of the file is accepted.
    if (c->offset == 0 || c->length == 0 || c->offset + c->length > size) return std::nullopt;
    // The length test must come first: a one-byte range at the very end of the file would
    // otherwise be read one byte too far.
    if (c->length < 2 || r.data()[c->offset] != 0xFF || r.data()[c->offset + 1] != 0xD8)
        return std::nullopt;
    return c;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> dng_embedded_jpeg(std::span<const std::uint8_t> file,
                                                           bool want_smallest) {
    auto reader = tiff::Reader::open(file);
    if (!reader) return std::nullopt;
    std::optional<Span> choice;
    std::uint64_t best_area = 0;
    // The visitor records only a span and its rank, so the choice can change often at no copying
    // cost.
    walk_dng(*reader, [&](const tiff::Ifd& ifd) {
        auto c = jpeg_candidate(*reader, ifd);
        if (!c) return;
        auto w = tag_value(*reader, ifd, kImageWidth);
        auto h = tag_value(*reader, ifd, kImageLength);
        std::uint64_t area;
        // The declared size is preferred because it needs no look at the JPEG itself. The product
        // is widened first: 70000 x 70000 is 4,900,000,000, which does not fit in 32 bits.
        if (w && h) {
            area = std::uint64_t(*w) * *h;
        } else if (auto d = get_jpeg_dimensions(file.subspan(c->offset, c->length))) {
            area = std::uint64_t(d->width) * d->height;
        } else {
            area = c->length;
        }
        // The smallest search needs the test for an empty choice, since best_area starts at 0 and
        // nothing is below that. The largest search starts correctly from 0, but a candidate with
        // a declared area of 0 can never win it.
        const bool better = want_smallest ? (!choice || area < best_area) : area > best_area;
        if (!better) return;
        best_area = area;
        choice = c;
        diag("DNG", "Found JPEG candidate: {}x{} ({} bytes)", w.value_or(0), h.value_or(0), c->length);
    });
    if (!choice) return std::nullopt;
    // Copied once, after the walk: a file of many ever-larger candidates must
    // not cost one copy per improvement.
    auto bytes = file.subspan(choice->offset, choice->length);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

namespace {

// The image with the largest declared area, and the IFD declaring it.
struct Largest {
    Dimensions size;
    tiff::Ifd ifd;
};

// Keeps the first directory among equals and passes over those that lack a width or height. An
// area of 0 never beats the starting value, so a file declaring only such images gives nothing.
std::optional<Largest> largest_image(const tiff::Reader& reader) {
    std::optional<Largest> best;
    std::uint64_t best_area = 0;
    walk_dng(reader, [&](const tiff::Ifd& ifd) {
        auto w = tag_value(reader, ifd, kImageWidth);
        auto h = tag_value(reader, ifd, kImageLength);
        if (!w || !h) return;
        const std::uint64_t area = std::uint64_t(*w) * *h;
        if (area > best_area) {
            best_area = area;
            // The directory is copied because the walker's own object lasts only for this visit,
            // while callers look up more tags afterwards.
            best = Largest{Dimensions{*w, *h}, ifd};
        }
    });
    return best;
}

// `n` whole numbers from an entry of SHORT, LONG or RATIONAL values (the
// crop tags may be rational); a fraction is rounded half away from zero.
std::optional<std::vector<std::uint32_t>> whole_numbers(const tiff::Reader& r, const tiff::Ifd& ifd,
                                                        std::uint16_t tag, std::uint32_t n) {
    const auto* e = ifd.find(tag);
    // The count must match exactly, so callers can index the result from 0 to n - 1 without
    // checking its size.
    if (!e || e->count != n) return std::nullopt;
    if (e->type != tiff::kShort && e->type != tiff::kLong && e->type != tiff::kRational)
        return std::nullopt;
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < n; ++i) {
        auto v = r.number_at(*e, i);
        // A rational with denominator 0 divides to infinity or NaN. The negated comparison catches
        // NaN, for which every ordered comparison is false, and the upper bound catches infinity,
        // so the cast below stays in range.
        if (!v || !(*v >= 0) || *v > 4294967295.0) return std::nullopt;
        // Adding a half and truncating rounds values that are not negative: 12.5 becomes 13 and
        // 12.4 becomes 12. The largest accepted value, 4294967295, still fits after the addition.
        out.push_back(static_cast<std::uint32_t>(*v + 0.5));
    }
    return out;
}

}  // namespace

// Narrows in two steps, from the full image to the active area and then to the default crop. Each
// step falls back to the previous rectangle when its tags are absent or do not fit. For example,
// an active area of 10, 20, 3010, 4020 gives 4000 x 3000 at (20, 10); a crop origin of (8, 8) with
// size 3984 x 2984 then gives that size at (28, 18).
std::optional<DngPictureArea> dng_picture_area(std::span<const std::uint8_t> file,
                                               const tiff::LazyBytes* lazy) {
    auto reader = tiff::Reader::open(file, lazy);
    if (!reader) return std::nullopt;
    auto best = largest_image(*reader);
    if (!best) return std::nullopt;
    const Dimensions full = best->size;
    PixelRect area{0, 0, full.width, full.height};
    // ActiveArea: top, left, bottom, right.
    if (auto a = whole_numbers(*reader, best->ifd, kActiveArea, 4)) {
        const auto [top, left, bottom, right] = std::tie((*a)[0], (*a)[1], (*a)[2], (*a)[3]);
        // The order tests come before the subtractions below, which are unsigned and would wrap
        // for a reversed or empty rectangle.
        if (top < bottom && left < right && bottom <= full.height && right <= full.width)
            area = PixelRect{left, top, right - left, bottom - top};
    }
    PixelRect picture = area;
    auto origin = whole_numbers(*reader, best->ifd, kDefaultCropOrigin, 2);
    auto size = whole_numbers(*reader, best->ifd, kDefaultCropSize, 2);
    if (origin && size) {
        // Widened to 64 bits so that an origin and size near the 32-bit limit cannot wrap round
        // and appear to fit.
        const std::uint64_t x = (*origin)[0], y = (*origin)[1], w = (*size)[0], h = (*size)[1];
        if (w > 0 && h > 0 && x + w <= area.width && y + h <= area.height)
            picture = PixelRect{area.x + std::uint32_t(x), area.y + std::uint32_t(y), std::uint32_t(w),
                                std::uint32_t(h)};
    }
    return DngPictureArea{full, picture};
}

std::optional<std::string> dng_raw_data_outside(std::span<const std::uint8_t> file,
                                                const tiff::LazyBytes* lazy) {
    auto reader = tiff::Reader::open(file, lazy);
    if (!reader) return std::nullopt;
    auto best = largest_image(*reader);
    if (!best) return std::nullopt;
    const tiff::Ifd& ifd = best->ifd;
    const char* kind = "tile";
    const auto* offsets = ifd.find(kTileOffsets);
    const auto* counts = ifd.find(kTileByteCounts);
    // Tiles are used only when both of their lists exist; otherwise both pointers are replaced, so
    // tile offsets are never paired with strip byte counts.
    if (!offsets || !counts) {
        kind = "strip";
        offsets = ifd.find(kStripOffsets);
        counts = ifd.find(kStripByteCounts);
    }
    if (!offsets || !counts) return std::nullopt;
    const std::uint64_t size = file.size();
    // Taking the smaller count keeps the index valid in both lists. Pieces beyond
    // kMaxCheckedPieces are not looked at, and empty lists report nothing.
    const std::uint32_t n = std::min({offsets->count, counts->count, kMaxCheckedPieces});
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto at = reader->unsigned_at(*offsets, i);
        const auto len = reader->unsigned_at(*counts, i);
        if (!at || !len) {
            // The list itself lies past the end: the data it names is lost too.
            if (!reader->value_bytes(*offsets) || !reader->value_bytes(*counts))
                return fmt::format("raw {} offsets or byte counts lie past the end of the {}-byte file", kind,
                                   size);
            return std::nullopt;  // another type: not ours to judge
        }
        // The end is exclusive, so a piece may end exactly at the file size. In a file of 1000
        // bytes, a piece at 900 with length 200 ends at 1100 and is reported. The text counts
        // pieces from 1.
        if (std::uint64_t(*at) + *len > size)
            return fmt::format("raw data truncated: {} {} of {} ends at byte {}, the file has {}", kind, i + 1,
                               offsets->count, std::uint64_t(*at) + *len, size);
    }
    return std::nullopt;
}

std::optional<Dimensions> dng_full_dimensions(std::span<const std::uint8_t> file,
                                              const tiff::LazyBytes* lazy) {
    auto reader = tiff::Reader::open(file, lazy);
    if (!reader) return std::nullopt;
    std::optional<Dimensions> best;
    if (auto largest = largest_image(*reader)) best = largest->size;
    if (best)
        diag("DNG", "Full sensor dimensions from TIFF walk: {}x{}", best->width, best->height);
    else
        diag("DNG", "Full sensor dimensions from TIFF walk: none found");
    return best;
}

std::optional<Dimensions> get_jpeg_dimensions(std::span<const std::uint8_t> d,
                                              const tiff::LazyBytes* lazy) {
    const std::size_t n = d.size();
    // Bytes are brought in a block at a time from where the scan stands.
    constexpr std::size_t kBlock = 64 << 10;
    std::size_t ready = 0;
    // Makes the bytes from `at` onwards valid and remembers how far that reaches. A jump over a
    // long segment leaves a gap that was never loaded, which is harmless because the scan only
    // moves forward. Requests are cut at the end of the data, so the callers' own length checks
    // still decide what may be read.
    auto need = [&](std::size_t at, std::size_t len) {
        if (!lazy || at + len <= ready || at >= n) return;
        const std::size_t to = std::min(n, std::max(at + len, at + kBlock));
        lazy->ensure(d.data() + at, to - at);
        ready = to;
    };
    need(0, 4);
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;
    auto be16 = [&](std::size_t at) { return std::uint32_t(d[at]) << 8 | d[at + 1]; };
    std::size_t i = 2;
    while (i + 1 < n) {
        // Ten bytes cover a marker, its length, the precision byte and both sides, so no read in
        // this round goes beyond what is loaded.
        need(i, 10);
        // Between segments, bytes other than FF are stepped over one at a time until a marker may
        // start.
        if (d[i] != 0xFF) {
            ++i;
            continue;
        }
        const std::uint8_t m = d[i + 1];
        const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        // In a frame header the height comes before the width, at 5 and 7 bytes from the marker. A
        // zero side does not end the search; the segment is skipped like others.
        if (sof && i + 9 < n) {
            const std::uint32_t h = be16(i + 5);
            const std::uint32_t w = be16(i + 7);
            if (w != 0 && h != 0) return Dimensions{w, h};
        }
        if (i + 3 >= n) return std::nullopt;
        // The stored length includes its own two bytes but not the marker. An APP0 segment at 2
        // with length 16 leads to 2 + 2 + 16 = 20. Even a length of 0 moves on by two bytes, so
        // the loop ends.
        i = i + 2 + be16(i + 2);
    }
    return std::nullopt;
}

// Runs the same bounded walk with an empty visitor. Directories that turned out unreadable are
// counted too.
std::size_t dng_walk_visits(std::span<const std::uint8_t> file) {
    auto reader = tiff::Reader::open(file);
    if (!reader) return 0;
    return walk_dng(*reader, [](const tiff::Ifd&) {}).visited;
}

}  // namespace vel::dng
