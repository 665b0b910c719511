// The faces of a label font, the face chosen for one CSS weight with its
// variation axes, the face metrics and the CSS line box of label text, the
// nominal advances the run shaper corrects with, and the tracking class of a
// font in the font list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fonts/fallback_donor.h"
#include "fonts/render_options.h"
#include "fonts/shared_bytes.h"

struct hb_font_t;

namespace vel::label_text {

// Substitute faces of a label: (label face bytes, weight, kind, characters)
// -> one optional donor per character, in order.
using DonorLookup = std::function<std::vector<std::shared_ptr<const fonts::LabelDonor>>(
    const fonts::SharedBytes& face, std::uint16_t weight, std::uint8_t kind, std::span<const char32_t> chars)>;

// What a label face needs from the export's font context: the render options
// and the way to substitute faces. Borrowed by every face of the export.
struct LabelContext {
    fonts::RenderOptions options;
    DonorLookup donors;  // empty: no substitutes at all
};

// A parsed face (HarfBuzz font at its design units, with variations set).
// Shared between a LabelFont's roles and copies; immutable once built.
class HbFont {
public:
    // Nothing when HarfBuzz finds no glyphs in the data.
    static std::shared_ptr<const HbFont> make(const fonts::SharedBytes& data, std::uint32_t index,
                                              std::span<const fonts::AxisValue> axes);
    ~HbFont();
    HbFont(const HbFont&) = delete;
    HbFont& operator=(const HbFont&) = delete;

    hb_font_t* get() const { return font_; }
    const fonts::SharedBytes& data() const { return data_; }
    std::uint32_t index() const { return index_; }
    std::uint32_t upem() const { return upem_; }
    std::uint32_t glyph_count() const { return glyph_count_; }
    // Glyph of a character through the character map; nothing when unmapped.
    std::optional<std::uint32_t> glyph_of(char32_t c) const;
    // The variation axes that were applied (only axes the face has).
    const std::vector<fonts::AxisValue>& variations() const { return variations_; }
    // TrueType outlines with head flags bit 3: FreeType scales at a whole ppem.
    bool integer_ppem() const { return integer_ppem_; }

private:
    HbFont() = default;
    hb_font_t* font_ = nullptr;
    fonts::SharedBytes data_;
    std::uint32_t index_ = 0;
    std::uint32_t upem_ = 1000;
    std::uint32_t glyph_count_ = 0;
    std::vector<fonts::AxisValue> variations_;
    bool integer_ppem_ = false;
};

// Axis values the preview would set for a CSS weight (fonts::weight_axes):
// wght, wdth, slnt in that order (all three; callers drop the axes a face
// lacks).
std::vector<fonts::AxisValue> preview_axes(float weight, fonts::PreviewEngine engine, bool face_has_stat);

struct FaceMetrics {
    std::int32_t ascender = 0;   // font units
    std::int32_t descender = 0;  // font units, negative below the baseline
    std::uint32_t upem = 1000;
};

// The face chosen for one weight.
struct LabelFont {
    std::shared_ptr<const HbFont> font;  // rasteriser role: outlines, cmap, metrics, nominal advances
    bool has_shaper = false;             // false: lay out by character map only
    std::vector<fonts::AxisValue> variations;
    const LabelContext* context = nullptr;
    float weight = 400;
    std::uint8_t kind = 0;

    FaceMetrics metrics;
    bool positioning = false;  // GPOS, kerx or cross-stream kern: WebKit rounds y up
    bool has_hmtx = true;
    // Normal-track tracking by size (font units), from trak; empty without one.
    std::function<std::optional<float>(float)> tracking;

    fonts::PreviewEngine engine() const { return context ? context->options.engine : fonts::PreviewEngine::WebKit; }
};

// The two faces of a label font (the same bytes twice for a custom font).
struct LabelFaces {
    fonts::SharedBytes regular;
    fonts::SharedBytes bold;
    const LabelContext* context = nullptr;
    std::uint8_t kind = 0;

    // Weights above 500 take the bold face. Nothing when the bytes do not parse.
    std::optional<LabelFont> at(float weight) const;
};

// Builds a LabelFont from one face's bytes (face index 0) at a weight.
std::optional<LabelFont> make_label_font(const fonts::SharedBytes& bytes, float weight, const LabelContext* context,
                                         std::uint8_t kind);

// Ascender, descender and units per em as the metrics cascade gives them.
FaceMetrics face_metrics(const HbFont& font);

struct LineBox {
    float height = 0;
    float baseline = 0;  // from the top of the box
};
LineBox line_box_of(const LabelFont& font, float size);

// Horizontal advance in font units of the rasteriser font (0 when none).
std::uint16_t face_nominal_advance(const LabelFont& font, std::uint32_t glyph);
// The shaper's advance before positioning (units per em when there is no hmtx).
std::uint32_t shaper_base_advance(const LabelFont& font, std::uint32_t glyph);

// A glyph advance as WebKitGTK's hinted metrics give it: FreeType's 26.6
// scaling of the font-unit advance, then rounded to a whole pixel unless the
// face is bitmap-only (those stay at 1/64 px). With integer_ppem the size is
// first rounded to a whole pixel, as FreeType does for TrueType faces that ask
// for it (head flags bit 3).
float hinted_advance(std::uint32_t advance, std::uint32_t upem, float size, bool whole_pixels = true,
                     bool integer_ppem = false);

enum class PreviewTracking : std::uint8_t { Tighter = 0, Looser = 1 };
const char* preview_tracking_text(PreviewTracking t);
std::optional<PreviewTracking> preview_tracking(fonts::PreviewEngine engine, std::span<const std::uint8_t> bytes);

}  // namespace vel::label_text
