// The render core does not know the system's fonts. When a label or an SVG text
// holds a character its face lacks, it asks the host, through FallbackDonor,
// for the face the web view's preview would fall back to.
//
// One donor object serves the whole process and is called from every export
// worker at once: every operation, and every callback it hands out, must be
// thread-safe. Implementations guard their own state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "fonts/face_info.h"
#include "fonts/shared_bytes.h"

namespace vel::fonts {

// What the host is told about the face that lacks a character.
struct DonorRequest {
    FaceId face;                         // the face that lacks the character
    const FontDatabase* db = nullptr;    // the database that holds `face`
    std::uint16_t weight = 400;          // requested CSS weight, 100-900
    FontStretch stretch = FontStretch::Normal;
    FontStyle style = FontStyle::Normal;
    std::uint8_t kind = 0;               // 0 sans-serif or other, 1 serif, 2 monospace
};

// (weight, glyph id) -> outline in font units, y up. Owned by a LabelDonor.
using LabelOutlineFn = std::function<std::optional<GlyphOutline>(std::uint16_t weight, std::uint16_t glyph)>;

// (database, face, weight, glyph id) -> outline in the face's font units, y up;
// asked only for glyphs whose face has no outline tables of its own.
using OutlineFallbackFn = std::function<std::optional<GlyphOutline>(
    const FontDatabase& db, FaceId face, std::uint16_t weight, std::uint16_t glyph)>;

// One substitute face for label text, shared and immutable.
struct LabelDonor {
    std::string name;                 // PostScript name; empty when the face has none
    SharedBytes data;                 // face bytes, read without copying
    LabelOutlineFn outline;           // empty when the host draws no outlines for it
    std::uint32_t index = 0;          // face index inside data
    bool preview_emboldens = false;   // the preview draws this face at this weight with synthetic bold
};

// The same donor: the same shared bytes object (not merely equal bytes), the
// same face index and the same emboldening.
inline bool same_donor(const LabelDonor& a, const LabelDonor& b) {
    return a.data.same_object(b.data) && a.index == b.index && a.preview_emboldens == b.preview_emboldens;
}

class FallbackDonor {
public:
    virtual ~FallbackDonor() = default;

    // True when the host knows no face at all; callers then use the built-in faces only.
    virtual bool is_empty() const = 0;

    // The host face the preview would draw `c` with, instead of request.face.
    virtual std::optional<FaceId> donor(char32_t c, const DonorRequest& request) const = 0;

    // Description of a host face.
    virtual std::optional<FaceInfo> face(FaceId id) const = 0;

    // True when the preview draws this face at this weight with synthetic bold.
    virtual bool preview_emboldens(FaceId id, std::uint16_t weight) const = 0;

    // A shared label donor for this face at this weight; null when there is none.
    virtual std::shared_ptr<const LabelDonor> label_donor(FaceId id, std::uint16_t weight) const = 0;

    virtual std::optional<OutlineFallbackFn> outline_fallback() const = 0;

    // A fixed identifier of the implementation (only ever part of a cache key).
    virtual std::string cache_id() const = 0;
};

}  // namespace vel::fonts
