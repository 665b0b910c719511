/*
 * Turns font bytes and a CSS weight into a parsed HarfBuzz face with the preview's variation axes
 * applied, then derives metrics, a line box and advances from it. make_label_font drives this: it
 * picks the axes, builds the HbFont and reads metrics and tracking from the same bytes into a
 * LabelFont. line_box_of scales those metrics to pixels, with separate rules for the WebKit and
 * Blink previews. hinted_advance and preview_tracking need no LabelFont and work on plain numbers
 * and raw bytes.
 */
#include "label_text/label_font.h"

#include <hb-ot.h>
#include <hb.h>

#include <cmath>

#include "common/numeric.h"
#include "fonts/weight_axes.h"
#include "label_text/sfnt_tables.h"

namespace vel::label_text {

using fonts::AxisValue;
using fonts::make_tag;
using fonts::PreviewEngine;

namespace {

// Destroy callback of the blob made in HbFont::make; HarfBuzz calls it once the last reference to
// the blob is gone.
void release_bytes(void* p) { delete static_cast<fonts::SharedBytes*>(p); }

constexpr fonts::Tag kWght = make_tag('w', 'g', 'h', 't');
constexpr fonts::Tag kWdth = make_tag('w', 'd', 't', 'h');
constexpr fonts::Tag kSlnt = make_tag('s', 'l', 'n', 't');

}  // namespace

std::shared_ptr<const HbFont> HbFont::make(const fonts::SharedBytes& data, std::uint32_t index,
                                           std::span<const AxisValue> axes) {
    // The blob length is passed as a 32-bit unsigned, so the size is bounded before the cast
    // below.
    if (data.empty() || data.size() > 0x7fffffffu) return nullptr;
    // The blob reads the font data in place, so it owns this SharedBytes object for as long as it
    // lives and deletes it through release_bytes.
    auto* keep = new fonts::SharedBytes(data);
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()), static_cast<unsigned>(data.size()),
                                     HB_MEMORY_MODE_READONLY, keep, release_bytes);
    hb_face_t* face = hb_face_create(blob, index);
    // The face holds its own reference to the blob, so ours can go at once; the same applies to
    // the face after hb_font_create below.
    hb_blob_destroy(blob);
    unsigned glyphs = hb_face_get_glyph_count(face);
    // HarfBuzz gives an empty face rather than an error for data it cannot read, so a glyph count
    // of zero is the failure test.
    if (glyphs == 0) {
        hb_face_destroy(face);
        return nullptr;
    }
    std::shared_ptr<HbFont> f(new HbFont());
    f->font_ = hb_font_create(face);
    f->data_ = data;
    f->index_ = index;
    f->upem_ = hb_face_get_upem(face);
    f->glyph_count_ = glyphs;
    {
        // head flags bit 3: FreeType scales such TrueType faces at a whole ppem.
        hb_blob_t* head = hb_face_reference_table(face, HB_TAG('h', 'e', 'a', 'd'));
        unsigned len = 0;
        const char* d = hb_blob_get_data(head, &len);
        hb_blob_t* glyf = hb_face_reference_table(face, HB_TAG('g', 'l', 'y', 'f'));
        // The flags are a big-endian 16-bit field at offset 16, so bit 3 sits in byte 17 under
        // mask 0x08. A non-empty glyf table limits the answer to faces with TrueType outlines.
        f->integer_ppem_ = d && len >= 18 && (static_cast<unsigned char>(d[17]) & 0x08) != 0 &&
                           hb_blob_get_length(glyf) > 0;
        hb_blob_destroy(glyf);
        hb_blob_destroy(head);
    }
    std::vector<hb_variation_t> vars;
    for (const auto& a : axes) {
        hb_ot_var_axis_info_t info;
        // Axes the face lacks are skipped, so variations_ lists exactly what was set on the font.
        if (!hb_ot_var_find_axis_info(face, a.tag, &info)) continue;
        vars.push_back({a.tag, a.value});
        f->variations_.push_back(a);
    }
    if (!vars.empty()) hb_font_set_variations(f->font_, vars.data(), static_cast<unsigned>(vars.size()));
    hb_face_destroy(face);
    return f;
}

HbFont::~HbFont() { hb_font_destroy(font_); }

std::optional<std::uint32_t> HbFont::glyph_of(char32_t c) const {
    hb_codepoint_t g = 0;
    // Glyph 0 is .notdef, so a character mapped to it counts as unmapped.
    if (!hb_font_get_nominal_glyph(font_, c, &g) || g == 0) return std::nullopt;
    return g;
}

std::vector<AxisValue> preview_axes(float weight, PreviewEngine engine, bool face_has_stat) {
    const fonts::WeightAxes a = fonts::weight_axes(weight, engine, face_has_stat);
    return {{kWght, a.wght}, {kWdth, a.wdth}, {kSlnt, 0.0f}};
}

FaceMetrics face_metrics(const HbFont& font) {
    FaceMetrics m;
    m.upem = font.upem();
    auto tables = SfntTables::parse(font.data().span(), font.index());
    std::optional<Os2Metrics> os2;
    std::optional<HheaMetrics> hhea;
    if (tables) {
        os2 = read_os2(*tables);
        hhea = read_hhea(*tables);
    }
    // A delta sum is kept only when it fits the 16-bit field.
    auto with_delta = [&](std::int32_t base, hb_ot_metrics_tag_t tag) -> std::int32_t {
        float delta = hb_ot_metrics_get_variation(font.get(), tag);
        auto sum = saturating_trunc<std::int64_t>(double(base) + double(delta));
        // With base 32000 and delta 1000 the sum 33000 exceeds 32767, so the result is 32000, not
        // a clamped value.
        if (sum < INT16_MIN || sum > INT16_MAX) return base;
        return static_cast<std::int32_t>(sum);
    };
    // A face that asks for its typographic metrics gets both values from there, even when they are
    // zero; the cascade below does not run.
    if (os2 && os2->use_typo_metrics() && os2->has_typo) {
        m.ascender = with_delta(os2->typo_ascender, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
        m.descender = with_delta(os2->typo_descender, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
        return m;
    }
    // Ascender and descender fall through separately: a non-zero hhea value first, then a non-zero
    // typographic one, then the Windows one. The hhea values are taken as stored, with no
    // variation delta. A value no table supplies stays 0.
    if (hhea && hhea->ascender != 0) {
        m.ascender = hhea->ascender;
    } else if (os2 && os2->has_typo && os2->typo_ascender != 0) {
        m.ascender = with_delta(os2->typo_ascender, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
    } else if (os2 && os2->has_win) {
        m.ascender = with_delta(os2->win_ascent, HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_ASCENT);
    }
    if (hhea && hhea->descender != 0) {
        m.descender = hhea->descender;
    } else if (os2 && os2->has_typo && os2->typo_descender != 0) {
        m.descender = with_delta(os2->typo_descender, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
    } else if (os2 && os2->has_win) {
        // The Windows descent counts downward as a positive number, so it is negated to match the
        // sign of the other descenders: 250 becomes -250.
        m.descender = with_delta(-std::int32_t(os2->win_descent), HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_DESCENT);
    }
    return m;
}

std::optional<LabelFont> make_label_font(const fonts::SharedBytes& bytes, float weight, const LabelContext* context,
                                         std::uint8_t kind) {
    auto tables = SfntTables::parse(bytes.span(), 0);
    bool has_stat = tables && tables->has(make_tag('S', 'T', 'A', 'T'));
    // Without a context the WebKit rules apply, the same default as LabelFont::engine().
    PreviewEngine engine = context ? context->options.engine : PreviewEngine::WebKit;
    auto axes = preview_axes(weight, engine, has_stat);
    auto font = HbFont::make(bytes, 0, axes);
    if (!font) return std::nullopt;
    LabelFont lf;
    lf.font = font;
    // HarfBuzz is both our shaper and our outline source, so a face it reads
    // is always shapeable; the character-map path serves faces whose layout
    // tables it cannot use (kept for a future second parser).
    lf.has_shaper = true;
    lf.variations = font->variations();
    lf.context = context;
    lf.weight = weight;
    lf.kind = kind;
    lf.metrics = face_metrics(*font);
    lf.positioning = tables && has_positioning_tables(*tables);
    lf.has_hmtx = tables && tables->has(make_tag('h', 'm', 't', 'x'));
    if (tables) {
        // The lambda takes over the parsed table, so tracking stays usable after the local tables
        // object is gone.
        if (auto trak = read_horizontal_trak(*tables))
            lf.tracking = [t = std::move(*trak)](float size) { return normal_tracking(t, size); };
    }
    return lf;
}

std::optional<LabelFont> LabelFaces::at(float weight) const {
    // Exactly 500 still takes the regular face. The weight is also passed on, so a variable face
    // is set to it whichever file was picked.
    const fonts::SharedBytes& bytes = weight > 500.0f ? bold : regular;
    return make_label_font(bytes, weight, context, kind);
}

namespace {

// usWinAscent/usWinDescent (with MVAR hcla/hcld) when the face qualifies for
// the DirectWrite line metrics; nothing otherwise.
std::optional<std::pair<double, double>> directwrite_win_metrics(const HbFont& font) {
    auto tables = SfntTables::parse(font.data().span(), font.index());
    if (!tables) return std::nullopt;
    auto os2 = read_os2(*tables);
    // 64 bytes are needed to reach the end of fsSelection; bit 7 (0x80) is the request for
    // typographic metrics, which rules the Windows ones out.
    if (!os2 || os2->length < 64 || (os2->fs_selection & 0x80)) return std::nullopt;
    for (auto tag : {make_tag('C', 'B', 'D', 'T'), make_tag('s', 'b', 'i', 'x'), make_tag('C', 'F', 'F', '2')})
        if (tables->has(tag)) return std::nullopt;
    // Only the table version matters here: a COLR version 0 face still qualifies, and so does an
    // avar version 1 face below.
    if (auto colr = tables->table(make_tag('C', 'O', 'L', 'R')); colr && be_u16(*colr, 0).value_or(0) >= 1)
        return std::nullopt;
    if (auto avar = tables->table(make_tag('a', 'v', 'a', 'r')); avar && be_u16(*avar, 0).value_or(0) >= 2)
        return std::nullopt;
    // usWinDescent ends at byte 78, so a shorter table cannot hold both values. One of the two may
    // be zero, but not both.
    if (os2->length < 78 || !os2->has_win || (os2->win_ascent == 0 && os2->win_descent == 0)) return std::nullopt;
    double a = os2->win_ascent, d = os2->win_descent;
    if (tables->has(make_tag('M', 'V', 'A', 'R'))) {
        // Deltas are fractional, so the varied values are rounded back to whole font units before
        // any scaling to pixels.
        a = std::round(a + hb_ot_metrics_get_variation(font.get(), HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_ASCENT));
        d = std::round(d + hb_ot_metrics_get_variation(font.get(), HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_DESCENT));
    }
    return std::make_pair(a, d);
}

}  // namespace

LineBox line_box_of(const LabelFont& font, float size) {
    const FaceMetrics& m = font.metrics;
    // The fallback of 1000 keeps the divisions below from dividing by zero.
    double upem = m.upem ? m.upem : 1000;
    float ascent = static_cast<float>(double(m.ascender) * size / upem);
    // Descender is negative below the baseline, so the sign flips and descent becomes a positive
    // distance.
    float descent = static_cast<float>(double(-m.descender) * size / upem);
    const fonts::RenderOptions* opts = font.context ? &font.context->options : nullptr;
    bool rounded = false;
    if (opts && opts->engine == PreviewEngine::WebKit) {
        const auto* ct = opts->text_stack.core_text();
        if (ct && ct->ascent_descent) {
            auto ad = ct->ascent_descent(font.font->data().span(), 0, font.variations, upem);
            // WebKitGTK's font metrics are whole pixels: the box is rounded
            // the way the rounded stacks round it.
            rounded = true;
            if (ad) {
                double a = ad->ascent, d = ad->descent;
                // Core Text values within half a font unit of ours count as equal, and the ascent
                // and descent computed above are kept.
                bool agrees = std::fabs(m.ascender - a) < 0.5 && std::fabs(-m.descender - d) < 0.5;
                if (!agrees) {
                    auto tables = SfntTables::parse(font.font->data().span(), 0);
                    auto hhea = tables ? read_hhea(*tables) : std::nullopt;
                    // When the Core Text values match hhea to within half a unit, the exact hhea
                    // integers replace them, which drops any fractional noise before scaling.
                    if (hhea && std::fabs(hhea->ascender - a) < 0.5 && std::fabs(-hhea->descender - d) < 0.5) {
                        a = hhea->ascender;
                        d = -hhea->descender;
                    }
                    ascent = static_cast<float>(size * a / upem);
                    descent = static_cast<float>(size * d / upem);
                }
            }
        }
    } else if (opts && opts->engine == PreviewEngine::Blink && opts->text_stack.is_direct_write()) {
        // Rounding applies to every DirectWrite face, including those that keep the ordinary
        // metrics because the Windows ones do not qualify.
        rounded = true;
        if (auto win = directwrite_win_metrics(*font.font)) {
            ascent = static_cast<float>(win->first * size / upem);
            descent = static_cast<float>(win->second * size / upem);
        }
    }
    LineBox box;
    box.height = 1.5f * size;
    // At size 16 with 1000 units per em, ascender 900 and descender -250, ascent is 14.4, descent
    // 4 and the box 24 high. Rounded, the baseline is floor((24 - 18) / 2) + 14 = 17; unrounded it
    // is 14.4 + (24 - 18.4) / 2 = 17.2.
    if (rounded) {
        float a = std::round(ascent), d = std::round(descent);
        box.baseline = std::floor((box.height - (a + d)) * 0.5f) + a;
    } else {
        box.baseline = ascent + (box.height - (ascent + descent)) * 0.5f;
    }
    return box;
}

std::uint16_t face_nominal_advance(const LabelFont& font, std::uint32_t glyph) {
    if (!font.has_hmtx || glyph >= font.font->glyph_count()) return 0;
    // The font keeps HarfBuzz's default scale, which is the units per em, so advances arrive in
    // font units with variations applied.
    hb_position_t adv = hb_font_get_glyph_h_advance(font.font->get(), glyph);
    if (adv < 0 || adv > 65535) return 0;
    return static_cast<std::uint16_t>(adv);
}

std::uint32_t shaper_base_advance(const LabelFont& font, std::uint32_t glyph) {
    // This is the one difference from face_nominal_advance, which gives 0 here. label_advance
    // subtracts this value from the shaped advance, so it has to match what the shaper started
    // from.
    if (!font.has_hmtx) return font.metrics.upem;
    if (glyph >= font.font->glyph_count()) return 0;
    hb_position_t adv = hb_font_get_glyph_h_advance(font.font->get(), glyph);
    if (adv < 0 || adv > 65535) return 0;
    return static_cast<std::uint32_t>(adv);
}

float hinted_advance(std::uint32_t advance, std::uint32_t upem, float size, bool whole_pixels, bool integer_ppem) {
    if (upem == 0 || !(size > 0)) return 0;
    // FreeType: 26.6 size, FT_DivFix to a 16.16 scale, FT_MulFix, FT_PIX_ROUND.
    std::int64_t size_26_6 = saturating_round<std::int64_t>(double(size) * 64.0);
    // Rounds to a multiple of 64, a whole pixel: 13.5 px is 864, which becomes 896, or 14 px.
    if (integer_ppem) size_26_6 = ((size_26_6 + 32) >> 6) << 6;
    // Integer steps reproduce the rounding at each stage. Advance 600 of 1000 at 16 px: the size
    // is 1024, the scale 67109, the scaled advance 614 (about 9.59 px), and the whole-pixel result
    // 10.
    std::int64_t scale = ((size_26_6 << 16) + upem / 2) / upem;
    std::int64_t adv_26_6 = (std::int64_t(advance) * scale + 0x8000) >> 16;
    if (!whole_pixels) return static_cast<float>(adv_26_6) / 64.0f;
    std::int64_t px = (adv_26_6 + 32) >> 6;
    return static_cast<float>(px);
}

const char* preview_tracking_text(PreviewTracking t) { return t == PreviewTracking::Tighter ? "tighter" : "looser"; }

std::optional<PreviewTracking> preview_tracking(PreviewEngine engine, std::span<const std::uint8_t> bytes) {
    if (engine != PreviewEngine::WebKit) return std::nullopt;
    auto tables = SfntTables::parse(bytes, 0);
    if (!tables) return std::nullopt;
    // The class is judged at the face's default optical size, so a face without an opsz axis has
    // none.
    auto size = fvar_axis_default(*tables, make_tag('o', 'p', 's', 'z'));
    if (!size) return std::nullopt;
    auto trak = read_horizontal_trak(*tables);
    if (!trak) return std::nullopt;
    auto tracking = normal_tracking(*trak, *size);
    if (!tracking) return std::nullopt;
    // Truncation drops anything smaller than one font unit: -0.6 becomes 0 and yields no class,
    // while -1.2 becomes -1 and reads as tighter.
    auto v = saturating_trunc<std::int32_t>(*tracking);
    if (v == 0) return std::nullopt;
    return v > 0 ? PreviewTracking::Looser : PreviewTracking::Tighter;
}

}  // namespace vel::label_text
