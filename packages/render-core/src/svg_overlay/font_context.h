// The font database of the SVG path for one export batch: the built-in label
// faces, the export's custom fonts under family names made from their ids,
// the generic families, the host's substitute-font service and the render
// options. Built once, then shared read-only by every photo of the batch.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "font_db/font_database.h"
#include "fonts/fallback_donor.h"
#include "fonts/font_store.h"
#include "fonts/render_options.h"
#include "svg_text/font_resolver.h"

namespace vel::svg_overlay {

struct FontSet {
    // Never changed after the context is built; a render that adds substitute
    // faces works on its own copy (svg_text::make_mut).
    std::shared_ptr<fonts::FontDatabase> db;
    // The built-in faces in load order: each font's regular, then its bold.
    std::shared_ptr<const std::vector<fonts::FaceId>> builtin;
};

struct FontContext {
    fonts::RenderOptions options;
    // Every loaded custom font, ascending byte order of the id; bytes shared with the store.
    std::vector<std::pair<std::string, fonts::SharedBytes>> custom_fonts;
    FontSet fonts;
    std::shared_ptr<const fonts::FallbackDonor> donor;

    static FontContext make(const fonts::FontStore& store, std::shared_ptr<const fonts::FallbackDonor> donor,
                            fonts::RenderOptions options);
};

// The family names the generic families stand for in the SVG path.
inline constexpr std::string_view kSerifFamily = "Lora";
inline constexpr std::string_view kSansSerifFamily = "Inter";
inline constexpr std::string_view kMonospaceFamily = "JetBrains Mono";

// "custom:" + id -> "VelmorantCustom-" + the id with every character other
// than ASCII letters, digits, '-' and '_' replaced by '_'.
std::string custom_font_family(std::string_view font_id);

// The family list written for a text's font id.
std::string resolve_font_family_for_svg(std::string_view font_id, const fonts::FontStore& store);

// True when a boundary or free text's font cannot be drawn as chosen.
bool boundary_font_unavailable(std::string_view font_id, const fonts::FontStore& store);

// The selector of a text's primary face: its families in order, then Inter,
// matched in the context's own database (never a render's extended copy).
svg_text::FontSelector make_font_selector(const FontContext& ctx);

}  // namespace vel::svg_overlay
