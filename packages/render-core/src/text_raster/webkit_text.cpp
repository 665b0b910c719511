#include "text_raster/webkit_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include "common/numeric.h"
#include "text_raster/freetype_face.h"

namespace vel::text_raster {

namespace {

double srgb_to_linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double linear_to_srgb(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

// The text colour's luminance as Skia weighs it.
unsigned luminance_of(raster::PackedColour colour) {
    return (raster::red_of(colour) * 54u + raster::green_of(colour) * 183u + raster::blue_of(colour) * 19u) >> 8;
}

// The table for one of the 8 luminance steps the table is chosen by.
std::array<std::uint8_t, 256> mask_table_for_step(unsigned q) {
    const double src = static_cast<double>((q << 5) | (q << 2) | (q >> 1)) / 255.0;
    const double dst = 1.0 - src;  // the background is guessed as the opposite luminance
    const double lin_src = srgb_to_linear(src), lin_dst = srgb_to_linear(dst);
    const double contrast = 0.5 * lin_dst;  // fades out toward white text
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const double raw = i / 255.0;
        const double a = raw + (1.0 - raw) * contrast * raw;
        double result = a;
        if (std::fabs(src - dst) >= 1.0 / 256.0) {
            // The alpha that, blended in sRGB, gives what blending in linear light would.
            const double out = linear_to_srgb(lin_src * a + (1.0 - a) * lin_dst);
            result = (out - dst) / (src - dst);
        }
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::clamp(std::lround(255.0 * result), 0L, 255L));
    }
    return table;
}

FT_Int32 load_flags(bool hinted) {
    // WebKitGTK asks Skia for "medium" hinting when the desktop sets none
    // (Xvfb, no settings daemon): FreeType's normal target. With FreeType's
    // TrueType interpreter (v40) that snaps outlines vertically only; the
    // measured glyph masks match WebKitGTK's to the pixel (light target and
    // unhinted outlines: median IoU 0.85-0.87 at 22 px).
    FT_Int32 flags = FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;
    if (!hinted) return flags | FT_LOAD_NO_HINTING;
    return flags | FT_LOAD_TARGET_NORMAL;
}

}  // namespace

std::array<std::uint8_t, 256> webkit_mask_table(raster::PackedColour colour) {
    // Eight possible tables, made once.
    static const auto tables = [] {
        std::array<std::array<std::uint8_t, 256>, 8> t{};
        for (unsigned q = 0; q < 8; ++q) t[q] = mask_table_for_step(q);
        return t;
    }();
    return tables[luminance_of(colour) >> 5];
}

GlyphColumn quarter_column(float x) {
    const float q = std::floor((x + 0.125f) * 4.0f) * 0.25f;
    const float whole = std::floor(q);
    return {saturating_trunc<std::int32_t>(whole), std::isfinite(q) ? q - whole : 0.0f};
}

GlyphMasks::GlyphMasks(const fonts::SharedBytes& data, std::uint32_t index, std::span<const fonts::AxisValue> axes,
                       float size, bool hinted)
    : data_(data), hinted_(hinted) {
    FT_Library lib = freetype_library();
    if (!lib || data_.empty() || data_.size() > 0x7fffffffu || !(size > 0.0f) || !(size < 16384.0f)) return;
    if (FT_New_Memory_Face(lib, data_.data(), static_cast<FT_Long>(data_.size()), static_cast<FT_Long>(index), &face_)) {
        face_ = nullptr;
        return;
    }
    if (!FT_IS_SCALABLE(face_)) {
        FT_Done_Face(face_);
        face_ = nullptr;
        return;
    }
    set_variation_axes(face_, axes);
    // Skia hands FreeType the size in 26.6, truncated.
    const auto size26 = static_cast<FT_F26Dot6>(size * 64.0f);
    if (size26 <= 0 || FT_Set_Char_Size(face_, 0, size26, 72, 72)) {
        FT_Done_Face(face_);
        face_ = nullptr;
    }
}

GlyphMasks::~GlyphMasks() {
    if (face_) FT_Done_Face(face_);
}

void GlyphMasks::set_matrix(double xx, double xy, double yx, double yy) {
    if (!face_) return;
    auto fixed = [](double v) { return static_cast<FT_Fixed>(std::lround(std::clamp(v, -32767.0, 32767.0) * 65536.0)); };
    FT_Matrix m{fixed(xx), fixed(xy), fixed(yx), fixed(yy)};
    FT_Set_Transform(face_, &m, nullptr);
}

std::optional<GlyphMask> GlyphMasks::mask(std::uint32_t glyph, float fract_x, float fract_y) const {
    if (!face_ || glyph >= static_cast<std::uint32_t>(face_->num_glyphs)) return std::nullopt;
    if (FT_Load_Glyph(face_, glyph, load_flags(hinted_))) return std::nullopt;
    FT_GlyphSlot slot = face_->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points <= 0) return std::nullopt;
    FT_Outline* outline = &slot->outline;
    const auto dx = static_cast<FT_Pos>(std::lround(std::clamp(fract_x, 0.0f, 1.0f) * 64.0f));
    const auto dy = static_cast<FT_Pos>(std::lround(std::clamp(fract_y, 0.0f, 1.0f) * 64.0f));
    if (dx || dy) FT_Outline_Translate(outline, dx, -dy);
    FT_BBox box;
    FT_Outline_Get_CBox(outline, &box);
    const FT_Pos x0 = box.xMin & ~63, y0 = box.yMin & ~63;
    const FT_Pos x1 = (box.xMax + 63) & ~63, y1 = (box.yMax + 63) & ~63;
    const FT_Pos w = (x1 - x0) >> 6, h = (y1 - y0) >> 6;
    // A glyph bigger than any text could be is a broken outline.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return std::nullopt;
    GlyphMask m;
    m.width = static_cast<std::uint32_t>(w);
    m.height = static_cast<std::uint32_t>(h);
    m.left = static_cast<std::int32_t>(x0 >> 6);
    m.top = static_cast<std::int32_t>(-(y1 >> 6));
    m.coverage.assign(std::size_t(m.width) * m.height, 0);
    FT_Outline_Translate(outline, -x0, -y0);
    FT_Bitmap bitmap{};
    bitmap.rows = m.height;
    bitmap.width = m.width;
    bitmap.pitch = static_cast<int>(m.width);
    bitmap.buffer = m.coverage.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    if (FT_Outline_Get_Bitmap(freetype_library(), outline, &bitmap)) return std::nullopt;
    return m;
}

}  // namespace vel::text_raster
