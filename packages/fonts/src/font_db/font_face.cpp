/*
 * Wraps one font face in HarfBuzz objects and answers metric questions at the current variation
 * settings. parse checks the data first, then builds the HarfBuzz face and font over bytes_, which
 * must outlive them. Moving an object hands both over to the new owner. set_variation records axis
 * values in coords_ and passes the whole list on, so later metric calls reflect it.
 */
#include "font_db/font_face.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vel::fonts {

std::optional<FontFace> FontFace::parse(SharedBytes bytes, uint32_t index) {
    auto sf = SfntFace::parse(bytes.span(), index);
    if (!sf) return std::nullopt;
    auto upem = sf->units_per_em();
    if (!upem) return std::nullopt;
    FontFace f;
    f.bytes_ = std::move(bytes);
    f.index_ = index;
    f.sfnt_ = std::move(sf).value();
    f.upem_ = *upem;
    f.axes_ = f.sfnt_.fvar_axes();
    // The blob only borrows the bytes: `bytes_` keeps them alive.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(f.bytes_.data()),
                                     static_cast<unsigned>(f.bytes_.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    f.face_ = hb_face_create(blob, index);
    // The HarfBuzz face holds its own reference to the blob, so the local one can be dropped here.
    hb_blob_destroy(blob);
    f.font_ = hb_font_create(f.face_);
    // Font units throughout: positions and extents come back unscaled.
    const int scale = f.upem_ == 0 ? 1000 : f.upem_;
    hb_font_set_scale(f.font_, scale, scale);
    return f;
}

// Assignment destroys whatever font_ and face_ hold, so both must start out null here.
FontFace::FontFace(FontFace&& o) noexcept { *this = std::move(o); }

FontFace& FontFace::operator=(FontFace&& o) noexcept {
    if (this == &o) return *this;
    // The old handles go first because their blob borrows bytes_, which is replaced next.
    if (font_) hb_font_destroy(font_);
    if (face_) hb_face_destroy(face_);
    bytes_ = std::move(o.bytes_);
    index_ = o.index_;
    sfnt_ = std::move(o.sfnt_);
    upem_ = o.upem_;
    axes_ = std::move(o.axes_);
    coords_ = std::move(o.coords_);
    // Nulling the source's handles keeps its destructor from releasing them a second time.
    face_ = std::exchange(o.face_, nullptr);
    font_ = std::exchange(o.font_, nullptr);
    return *this;
}

FontFace::~FontFace() {
    if (font_) hb_font_destroy(font_);
    if (face_) hb_face_destroy(face_);
}

// Returns false and changes nothing when the face lacks the axis. Setting an axis again replaces
// its earlier value.
bool FontFace::set_variation(Tag axis, float value) {
    bool found = false;
    for (const auto& a : axes_)
        if (a.tag == axis) found = true;
    if (!found) return false;
    bool replaced = false;
    for (auto& [t, v] : coords_)
        if (t == axis) {
            v = value;
            replaced = true;
        }
    if (!replaced) coords_.emplace_back(axis, value);
    apply_variations();
    return true;
}

void FontFace::apply_variations() {
    std::vector<hb_variation_t> vars;
    for (const auto& [t, v] : coords_) vars.push_back({t, v});
    // This call replaces all earlier settings, so every recorded axis has to be passed each time.
    hb_font_set_variations(font_, vars.data(), static_cast<unsigned>(vars.size()));
}

int16_t FontFace::ascender() const {
    hb_font_extents_t e{};
    hb_font_get_h_extents(font_, &e);
    // Values beyond 16 bits are clamped rather than wrapped: 40000 becomes 32767.
    return static_cast<int16_t>(std::clamp<int32_t>(e.ascender, INT16_MIN, INT16_MAX));
}

int16_t FontFace::descender() const {
    hb_font_extents_t e{};
    hb_font_get_h_extents(font_, &e);
    return static_cast<int16_t>(std::clamp<int32_t>(e.descender, INT16_MIN, INT16_MAX));
}

std::optional<int16_t> FontFace::glyph_y_max(uint16_t glyph) const {
    hb_glyph_extents_t e{};
    if (!hb_font_get_glyph_extents(font_, glyph, &e)) return std::nullopt;
    // A glyph with an empty box, such as a space, has no top edge to report.
    if (e.width == 0 && e.height == 0) return std::nullopt;
    return static_cast<int16_t>(std::clamp<int32_t>(e.y_bearing, INT16_MIN, INT16_MAX));
}

float FontFace::metrics_variation(Tag tag) const {
    if (coords_.empty()) return 0.0f;
    return hb_ot_metrics_get_variation(font_, static_cast<hb_ot_metrics_tag_t>(tag));
}

}  // namespace vel::fonts
