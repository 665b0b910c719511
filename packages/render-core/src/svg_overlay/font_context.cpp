/*
 * Loads the built-in and custom fonts into one database and turns font ids into the family names
 * that reach it. FontContext::make renames custom faces with custom_font_family, and
 * resolve_font_family_for_svg writes the same name into a text's family list. Both must keep
 * sharing that function, or the selector's query no longer finds the custom face.
 */
#include "svg_overlay/font_context.h"

#include "fonts/builtin_fonts.h"

namespace vel::svg_overlay {

using fonts::FaceId;
using fonts::Family;

FontContext FontContext::make(const fonts::FontStore& store, std::shared_ptr<const fonts::FallbackDonor> donor,
                              fonts::RenderOptions options) {
    auto db = std::make_shared<fonts::FontDatabase>();
    // Filled before any custom font is loaded, so it holds built-in ids only and a ranking over it
    // never picks a custom face.
    auto builtin = std::make_shared<std::vector<FaceId>>();
    for (const auto& entry : fonts::bundled_fonts()) {
        for (const auto* bytes : {&entry.regular, &entry.bold}) {
            auto ids = db->load_font_data(*bytes);
            builtin->insert(builtin->end(), ids.begin(), ids.end());
        }
    }
    db->set_serif_family(std::string(kSerifFamily));
    db->set_sans_serif_family(std::string(kSansSerifFamily));
    db->set_cursive_family(std::string(kSansSerifFamily));
    db->set_fantasy_family(std::string(kSansSerifFamily));
    db->set_monospace_family(std::string(kMonospaceFamily));

    FontContext ctx;
    for (const auto& [id, bytes] : store.fonts()) {
        const std::string family = custom_font_family(id);
        for (FaceId face : db->load_font_data(bytes)) {
            // Registered again under the custom family only, so it gets a new id.
            fonts::FaceInfo info = *db->face(face);
            // info is a copy, so it outlives the removal. With its names replaced, a custom file
            // that calls itself Inter cannot answer a query meant for the built-in Inter.
            db->remove_face(face);
            info.families = {fonts::FamilyName{family, fonts::kEnglishUs}};
            db->push_face_info(std::move(info));
        }
        // Added once per store entry, outside the face loop, so a file with several faces still
        // gives one entry.
        ctx.custom_fonts.emplace_back(id, bytes);
    }
    ctx.options = options;
    ctx.fonts = FontSet{std::move(db), std::move(builtin)};
    ctx.donor = std::move(donor);
    return ctx;
}

// The prefix is optional: "custom:my font.é" and "my font.é" both give
// "VelmorantCustom-my_font__", where the two-byte é costs a single underscore.
std::string custom_font_family(std::string_view font_id) {
    constexpr std::string_view prefix = "custom:";
    if (font_id.substr(0, prefix.size()) == prefix) font_id.remove_prefix(prefix.size());
    std::string out = "VelmorantCustom-";
    for (size_t i = 0; i < font_id.size();) {
        const auto c = static_cast<unsigned char>(font_id[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // One '_' per character, however many bytes it takes.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut short by the end of the id must not carry i past it.
        len = std::min(len, font_id.size() - i);
        out.push_back('_');
        i += len;
    }
    return out;
}

std::string resolve_font_family_for_svg(std::string_view font_id, const fonts::FontStore& store) {
    static constexpr std::pair<std::string_view, std::string_view> builtin[] = {
        {"bundled:inter", "Inter 24pt, Inter, sans-serif"},
        {"bundled:lora", "Lora, serif"},
        {"bundled:manrope", "Manrope, sans-serif"},
        {"bundled:playfair", "Playfair Display, serif"},
        {"bundled:plus-jakarta", "Plus Jakarta Sans, sans-serif"},
        {"bundled:jetbrains-mono", "JetBrains Mono, monospace"},
    };
    for (const auto& [id, list] : builtin)
        if (font_id == id) return std::string(list);
    // A custom id without a path in the store falls through to the plain generic, which
    // boundary_font_unavailable relies on.
    if (font_id.starts_with("custom:") && store.has_path(font_id))
        return custom_font_family(font_id) + ", sans-serif";
    return "sans-serif";
}

bool boundary_font_unavailable(std::string_view font_id, const fonts::FontStore& store) {
    if (font_id.empty()) return false;
    if (fonts::bundled(font_id)) return false;
    if (!store.custom(font_id)) return true;
    // A resolved custom font carries its own name before the generic, so a bare "sans-serif" here
    // means the chosen font was dropped.
    return resolve_font_family_for_svg(font_id, store) == "sans-serif";
}

svg_text::FontSelector make_font_selector(const FontContext& ctx) {
    // The closure shares ownership of the database and keeps no reference to ctx, so it may
    // outlive the context.
    std::shared_ptr<const fonts::FontDatabase> db = ctx.fonts.db;
    return [db](const svg_text::FontRequest& req, svg_text::DatabaseHandle&) -> std::optional<FaceId> {
        fonts::FontQuery q;
        q.families = req.families;
        q.families.push_back(Family::named(std::string(kSansSerifFamily)));
        q.weight = req.weight;
        q.stretch = req.stretch;
        q.style = req.style;
        return db->query(q);
    };
}

}  // namespace vel::svg_overlay
