/*
 * Draws all overlays of one photo onto its canvas and collects the warning keys and details that
 * belong to it. render_overlays chooses and checks the fonts first, then packs its inputs into a
 * StackInput for draw_overlay_stack, which paints the layers from back to front. Drawing code that
 * skips something leaves a thread-local note; the stack clears those notes at the start and turns
 * them into warnings after the last layer. A broken font ends the call before anything is painted,
 * while a failure inside the stack can leave the canvas partly drawn.
 */
#include "overlay/render_overlays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>

#include "codec/resample.h"
#include "common/diagnostics.h"
#include "common/numeric.h"
#include "font_db/font_face.h"
#include "font_db/sfnt.h"
#include "fonts/builtin_fonts.h"
#include "label_text/drawing.h"
#include "label_text/font_context_bridge.h"
#include "label_text/runs.h"
#include "logos/drop_shadow.h"
#include "logos/enlarge.h"
#include "overlay/boundary.h"
#include "overlay/label_geometry.h"
#include "overlay/label_notes.h"
#include "overlay/poi_drawing.h"
#include "raster/draw.h"
#include "svg_overlay/documents.h"
#include "svg_overlay/text_items.h"
#include "svg_render/render.h"

namespace vel::overlay {

using fonts::PreviewEngine;

namespace {

// Several layers can raise the same key, so it is added only if the list does not hold it yet.
void push_once(std::vector<std::string>& warnings, const char* key) {
    if (std::find(warnings.begin(), warnings.end(), key) == warnings.end()) warnings.emplace_back(key);
}

// Holds mostly references, so it must not outlive the render_overlays call that fills it. It is
// filled by position, so reordering fields means reordering that initialiser too.
struct StackInput {
    const scene::ExportImageData& image;
    double sx, sy, ui;
    const scene::LabelStyleExport& style;
    const scene::AnchorStyleExport& anchor_style;
    const label_text::LabelFaces& faces;
    const std::vector<std::string>& block_families;
    const std::vector<std::string>& free_families;
    bool transparent;
    const logos::LogoFileReader& logo_reader;
    const fonts::FontStore& store;
    const svg_overlay::FontContext& context;
};

PreviewEngine engine_of(const StackInput& in) { return in.context.options.engine; }

void anchor_base_dot(codec::Image& canvas, const StackInput& in, std::int32_t ax, std::int32_t ay) {
    if (!in.style.show_base_dots) return;
    // The centre is a float pair, so the anchor's dot can sit between whole pixels; draw_base_dot
    // keeps the fraction.
    const PointF c = anchor_dot_centre(ax, ay, in.ui);
    draw_base_dot(canvas, engine_of(in), in.style, kAnchorDotShadow, c.x, c.y, in.ui);
}

// Draws the address stem and badge first and the pin or house after them, so the marker covers the
// stem where they overlap. An uncalibrated anchor loses only its address; the marker itself is
// still drawn.
void draw_marker_anchor(codec::Image& canvas, const StackInput& in, const scene::ExportAnchor& anchor,
                        std::int32_t ax, std::int32_t ay, bool house) {
    const auto engine = engine_of(in);
    if (in.anchor_style.show_address && anchor.calibrated &&
        !label_text::css_nowrap_text(anchor.name, engine == PreviewEngine::Blink, false).empty())
        draw_marker_stem_and_badge(canvas, anchor, ax, ay, in.style, in.faces, in.sy, in.ui);

    const float ui = static_cast<float>(in.ui);
    const MarkerPicture picture = marker_picture(house, in.ui, engine);
    // The tip is the point of the picture that has to land on the anchor. It is needed twice: to
    // draw the marker inside the tile and to place the tile.
    const std::uint64_t cw = picture.tip_x;
    const std::uint64_t ch = picture.tip_y;
    const std::uint64_t tw = picture.width;
    const std::uint64_t th = picture.height;
    const char* what = house ? "Anchor house overlay" : "Anchor pin overlay";
    const char* part = house ? "anchor_house" : "anchor_pin";
    // Tested before the sizes are narrowed to 32 bits and before the document is built. The
    // address drawn above stays on the canvas.
    if (!tile_fits(tw, th)) {
        std::fprintf(stderr, "Warning: %s skipped: tile of %llux%llu pixels is too large\n", what,
                     static_cast<unsigned long long>(tw), static_cast<unsigned long long>(th));
        note_part_skipped(part);
        return;
    }
    const auto fill = raster::parse_hex_rgb(in.style.bg_color).value_or(raster::kFallbackColour);
    const auto second = raster::parse_hex_rgb(in.style.text_color).value_or(raster::kFallbackColour);
    const std::string fill_hex = hex_form(fill.r, fill.g, fill.b);
    const std::string second_hex = hex_form(second.r, second.g, second.b);
    const float opacity = static_cast<float>(in.style.opacity);
    const std::string doc =
        house ? svg_overlay::svg_anchor_house(engine, std::uint32_t(tw), std::uint32_t(th), fill_hex, second_hex,
                                              float(cw), float(ch), ui, opacity)
              : svg_overlay::svg_anchor_pin(engine, std::uint32_t(tw), std::uint32_t(th), fill_hex, second_hex,
                                            float(cw), float(ch), ui, opacity);
    // Subtracting the tip from the anchor puts the tip on it: an anchor at (200, 100) and a tip at
    // (16, 30) place the tile at (184, 70).
    auto r = svg_render::render_svg_shapes(canvas, doc, sat_i32(std::int64_t(ax) - std::int64_t(cw)),
                                           sat_i32(std::int64_t(ay) - std::int64_t(ch)), std::uint32_t(tw),
                                           std::uint32_t(th));
    if (!r) {
        std::fprintf(stderr, "Warning: %s skipped: %s\n", what, r.error().c_str());
        note_part_skipped(part);
    }
}

// Paints the stem, the name's box and finally the base dot, which therefore lies on top of the
// stem's end. An uncalibrated anchor draws nothing, not even the dot; an empty name leaves just
// the dot.
void draw_label_anchor(codec::Image& canvas, const StackInput& in, const scene::ExportAnchor& anchor,
                       std::int32_t ax, std::int32_t ay) {
    if (!anchor.calibrated) return;
    const auto engine = engine_of(in);
    const std::string name = label_text::css_nowrap_text(anchor.name, engine == PreviewEngine::Blink, false);
    if (!name.empty()) {
        std::int32_t ly = ay;
        if (!in.anchor_style.show_address) {
            // Without an address stem the box sits right at the anchor, raised by 7 units to leave
            // room for the dot. With ay = 300 and ui = 2, ly is 286; without dots it stays at 300.
            if (in.style.show_base_dots) ly = saturating_round<std::int32_t>(double(ay) - 7.0 * in.ui);
        } else {
            ly = sat_i32(std::int64_t(ay) + saturating_trunc<std::int32_t>(anchor.label_offset_y * in.sy));
            // Drawn before the box, so the box covers the stem's far end. If the face is missing
            // below, the stem and the dot still appear.
            draw_anchor_stem(canvas, ax, ay, ly, in.style, in.ui);
        }
        const auto colours = label_colours(in.style);
        const auto face = in.faces.at(600);
        if (face) {
            const float size = static_cast<float>(in.ui * in.style.font_size);
            const auto shaped = label_text::shape_label(name, *face, size);
            const auto box = label_text::line_box_of(*face, size);
            // This box has a single line, so the fields for a second line and an arrow keep their
            // defaults.
            PillInput p;
            p.shape = in.style.shape;
            p.unit = in.ui;
            p.size = (in.style.icon_font_size > 0 ? in.style.icon_font_size : in.style.font_size) * in.ui;
            p.border_width = in.style.border_width;
            p.line1_height = box.height;
            p.line1_baseline = box.baseline;
            p.centre_x = ax;
            p.label_y = ly;
            p.text_width = shaped.width;
            p.engine = engine;
            const PillLayout g = pill(p);
            if (in.style.drop_shadow)
                draw_label_box_shadow_at(canvas, engine, static_cast<float>(g.left), static_cast<float>(g.width),
                                         sat_i32(std::int64_t(g.inner_top) - g.border), g.outer_height, g.radius,
                                         in.ui, colours.bg_opacity);
            raster::draw_rounded_rect_with_border_at(canvas, static_cast<float>(g.inner_left), g.inner_top,
                                                     static_cast<float>(g.inner_width), g.inner_height, g.radius,
                                                     packed(colours.bg, colours.bg_alpha),
                                                     packed(colours.border, colours.opacity_alpha), g.border);
            label_text::draw_text_at(canvas, shaped, g.line1_baseline_y, packed(colours.text, colours.opacity_alpha),
                                     *face, g.text_x, size);
        }
    }
    anchor_base_dot(canvas, in, ax, ay);
}

// Straight alpha to premultiplied, rounding as the preview's canvas does.
void premultiply(codec::Image& img) {
    // Adding 127 before dividing rounds to the nearest value: 200 at alpha 128 gives 25727 / 255,
    // which is 100. The loop condition ignores a trailing group of fewer than four bytes.
    for (std::size_t i = 0; i + 3 < img.pixels.size(); i += 4) {
        const unsigned a = img.pixels[i + 3];
        for (int c = 0; c < 3; ++c) img.pixels[i + c] = std::uint8_t((img.pixels[i + c] * a + 127) / 255);
    }
}

// Divides the colours by alpha again, rounding to nearest. The trip through 8 bits loses a little:
// 200 at alpha 128 is stored as 100 and comes back as 199, so a logo drawn at its own size is not
// sent through it.
void unpremultiply(codec::Image& img) {
    for (std::size_t i = 0; i + 3 < img.pixels.size(); i += 4) {
        const unsigned a = img.pixels[i + 3];
        // Fully transparent pixels have no colour to recover, and dividing by their alpha would be
        // a division by zero.
        if (a == 0) {
            img.pixels[i] = img.pixels[i + 1] = img.pixels[i + 2] = 0;
            continue;
        }
        // Resampling can leave a colour above its alpha, so the result is capped. A colour of 110
        // at alpha 100 would give 281 and is stored as 255 instead of wrapping.
        for (int c = 0; c < 3; ++c)
            img.pixels[i + c] = std::uint8_t(std::min((img.pixels[i + c] * 255u + a / 2) / a, 255u));
    }
}

// Puts the logo's bottom edge at the end of the label offset, with a stem down to the anchor. For
// a calibrated anchor, each early exit still draws the base dot, so the place stays marked when
// the logo cannot be shown.
void draw_logo_anchor(codec::Image& canvas, const StackInput& in, const scene::ExportAnchor& anchor,
                      std::int32_t ax, std::int32_t ay, std::vector<std::string>& warnings) {
    if (!anchor.calibrated) return;
    if (!anchor.logo_path || anchor.logo_path->empty()) {
        anchor_base_dot(canvas, in, ax, ay);
        return;
    }
    const std::string& path = *anchor.logo_path;
    // The lambda gives VEL_TRY a function of its own to return from, so a read or decode error
    // ends up in decoded and does not leave draw_logo_anchor.
    auto decoded = [&]() -> Result<codec::Image> {
        if (!in.logo_reader) return err("no logo reader");
        VEL_TRY(auto bytes, in.logo_reader(path));
        return logos::decode_logo_bytes(bytes);
    }();
    if (!decoded) {
        std::fprintf(stderr, "Warning: Failed to load anchor logo %s: %s\n", path.c_str(), decoded.error().c_str());
        anchor_base_dot(canvas, in, ax, ay);
        warnings.emplace_back(kWarnLogoUnreadable);
        return;
    }
    codec::Image logo = std::move(*decoded);
    const LogoSize drawn = logo_drawn_size(logo.width, logo.height, in.anchor_style.logo_size, in.ui);
    const std::uint32_t tw = drawn.width;
    const std::uint32_t th = drawn.height;
    // Checked before resizing, because the resize is what would allocate an image of this size.
    if (!tile_fits(tw, th)) {
        std::fprintf(stderr, "Warning: Anchor logo skipped: %ux%u pixels is too large\n", tw, th);
        note_part_skipped("anchor_logo");
        anchor_base_dot(canvas, in, ax, ay);
        return;
    }
    if (tw != logo.width || th != logo.height) {
        // Shrinking in either direction takes the Lanczos path; the enlarging path is used only
        // when neither side gets smaller.
        if (tw < logo.width || th < logo.height) {
            // Filtering straight colours would mix in the hidden colour of transparent pixels and
            // leave fringes at the edges, so the colours are weighted by alpha first.
            premultiply(logo);
            auto resized = codec::resize(logo, tw, th, codec::Filter::Lanczos3);
            if (!resized) {
                std::fprintf(stderr, "Warning: Failed to load anchor logo %s: %s\n", path.c_str(),
                             resized.error().c_str());
                anchor_base_dot(canvas, in, ax, ay);
                warnings.emplace_back(kWarnLogoUnreadable);
                return;
            }
            logo = std::move(*resized);
        } else {
            // The enlarger gets the straight-alpha logo, and its result is treated as
            // premultiplied, so the step after this branch serves both paths.
            logo = logos::enlarge_premultiplied(logo, tw, th, engine_of(in));
        }
        unpremultiply(logo);
    }
    const std::int32_t top = sat_i32(std::int64_t(ay) + saturating_trunc<std::int32_t>(anchor.label_offset_y * in.sy));
    // With a dot, the stem ends 3.5 units above the anchor: ay = 300 and ui = 2 give 293. The
    // comparison then draws a stem only when the logo's bottom lies above that end, so an offset
    // that is zero or downward has none.
    const double base = in.style.show_base_dots ? double(ay) - 3.5 * in.ui : double(ay);
    if (double(top) < base) {
        const double half = in.style.line_width * in.ui * 0.5;
        raster::fill_rect_aa(canvas, raster::hex_to_rgba(in.style.bg_color, in.style.opacity), ax - half, top,
                             ax + half, base);
    }
    // Integer division centres the logo to within half a pixel; a width of 101 puts its left edge
    // 50 pixels left of the anchor.
    const std::int32_t x = sat_i32(std::int64_t(ax) - std::int64_t(logo.width) / 2);
    const std::int32_t y = sat_i32(std::int64_t(top) - std::int64_t(logo.height));
    const float opacity = static_cast<float>(in.style.opacity);
    if (!in.anchor_style.logo_shadow) {
        logos::blit_logo(canvas, logo, x, y, opacity);
    } else {
        const auto tile = logos::logo_with_drop_shadow(engine_of(in), logo, in.ui);
        // The tile is larger than the logo by its shadow margin, so the margin is subtracted to
        // keep the logo where it would be without a shadow. The opacity then fades logo and shadow
        // together.
        logos::blit_logo(canvas, tile.image, sat_i32(std::int64_t(x) - tile.left), sat_i32(std::int64_t(y) - tile.top),
                         opacity);
    }
    anchor_base_dot(canvas, in, ax, ay);
}

// Layers from back to front: block marker, leaders, base dots, anchor, block texts, free texts,
// point labels. VEL_TRY leaves at the first error, so what was painted until then stays on the
// canvas.
Result<OverlayWarnings> draw_overlay_stack(codec::Image& canvas, const StackInput& in) {
    // A run that ended early does not take its notes, so they are cleared here; otherwise this
    // photo would report them as its own.
    reset_label_notes();
    OverlayWarnings out;
    const auto& image = in.image;
    const auto* boundary = image.block_marker ? &*image.block_marker : nullptr;

    if (boundary) {
        VEL_TRY(bool bold, draw_block_marker(in.sx, in.sy, in.ui, canvas, *boundary, in.block_families, in.context,
                                             in.transparent, 0));
        (void)bold;  // pass 0 draws no text
    }
    // Each pass covers all points before the next one starts, so the leader of a later point
    // cannot run across the dot of an earlier one.
    for (const auto& poi : image.pois) draw_poi(in.sx, in.sy, in.ui, canvas, poi, in.style, in.faces, 0);
    for (const auto& poi : image.pois) draw_poi(in.sx, in.sy, in.ui, canvas, poi, in.style, in.faces, 1);

    if (image.anchor) {
        const auto& anchor = *image.anchor;
        const std::int32_t ax = saturating_trunc<std::int32_t>(anchor.x * in.sx);
        const std::int32_t ay = saturating_trunc<std::int32_t>(anchor.y * in.sy);
        const std::string& mode = in.anchor_style.mode;
        if (mode == "pin") draw_marker_anchor(canvas, in, anchor, ax, ay, false);
        else if (mode == "house") draw_marker_anchor(canvas, in, anchor, ax, ay, true);
        else if (mode == "label") draw_label_anchor(canvas, in, anchor, ax, ay);
        else if (mode == "logo") draw_logo_anchor(canvas, in, anchor, ax, ay, out.warnings);
    }

    if (boundary) {
        VEL_TRY(bool bold, draw_block_marker(in.sx, in.sy, in.ui, canvas, *boundary, in.block_families, in.context,
                                             in.transparent, 1));
        if (bold) out.warnings.emplace_back(kWarnFallbackNotBold);
    }

    const double text_scale = 1.25 * in.ui;
    auto items = svg_overlay::draw_free_texts(std::span<const scene::FreeText>(image.free_texts), in.sx, in.sy,
                                              text_scale, in.free_families);
    if (!items.empty()) {
        svg_overlay::BoundarySvgParams doc;
        doc.texts = std::move(items);
        doc.width = static_cast<float>(canvas.width);
        doc.height = static_cast<float>(canvas.height);
        VEL_TRY(auto notes, svg_render::render_svg_overlay(canvas, svg_overlay::svg_boundary(doc), 0, 0, canvas.width,
                                                           canvas.height, in.context));
        // Missing characters from the SVG text join the thread's notes, so one shared with the
        // labels is reported once. This has to happen before the notes are taken below.
        if (!notes.missing_chars.empty())
            note_notdef(std::u32string_view(notes.missing_chars.data(), notes.missing_chars.size()));
        if (notes.drew_emboldened) push_once(out.warnings, kWarnFallbackNotBold);
    }

    for (const auto& poi : image.pois) draw_poi(in.sx, in.sy, in.ui, canvas, poi, in.style, in.faces, 2);

    // Taken after the last label pass, since those labels still add notes. The local copy is then
    // unaffected by anything drawn later on this thread.
    const LabelNotes notes = take_label_notes();
    if (notes.fallback_not_bold) push_once(out.warnings, kWarnFallbackNotBold);
    if (notes.glyph_not_drawn) out.warnings.emplace_back(kWarnLabelGlyphNotDrawn);

    auto& fonts_list = out.details.fonts;
    auto add_font = [&](const std::string& id) {
        if (std::find(fonts_list.begin(), fonts_list.end(), id) == fonts_list.end()) fonts_list.push_back(id);
    };
    const std::string& label_id = in.style.font_id;
    // An unknown label font matters only if label text was shaped with it. The id is reported when
    // it is neither bundled nor held by the store; an empty id is not reported.
    if (notes.label_text_drawn && !label_id.empty() && !fonts::bundled(label_id) && !in.store.custom(label_id))
        add_font(label_id);
    // The conditions leave out texts that have no content or no positive size, and the whole block
    // when it has fewer than three points. The list keeps the first mention of an id, so a font
    // shared by several texts appears once.
    if (boundary && boundary->points.size() >= 3 && in.ui > 0)
        for (const auto& t : boundary->texts)
            if (!t.content.empty() && t.font_size > 0 && svg_overlay::boundary_font_unavailable(t.font_id, in.store))
                add_font(t.font_id);
    if (in.ui > 0)
        for (const auto& t : image.free_texts)
            if (!t.content.empty() && t.font_size > 0 && svg_overlay::boundary_font_unavailable(t.font_id, in.store))
                add_font(t.font_id);
    if (!fonts_list.empty()) out.warnings.emplace_back(kWarnFontUnavailable);

    if (!notes.skipped_parts.empty()) {
        out.warnings.emplace_back(kWarnOverlayPartSkipped);
        out.details.parts = notes.skipped_parts;
    }
    if (!notes.missing_chars.empty()) {
        out.warnings.emplace_back(kWarnGlyphMissing);
        // Each character becomes a string of its own, in the order it was noted. U+00E9 takes the
        // two-byte branch: C0 | 3 is C3 and 80 | 29 is A9.
        for (char32_t c : notes.missing_chars) {
            std::string s;
            // UTF-8 of one scalar value.
            if (c < 0x80) s += char(c);
            else if (c < 0x800) s += char(0xC0 | (c >> 6)), s += char(0x80 | (c & 0x3F));
            else if (c < 0x10000)
                s += char(0xE0 | (c >> 12)), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
            else
                s += char(0xF0 | (c >> 18)), s += char(0x80 | ((c >> 12) & 0x3F)), s += char(0x80 | ((c >> 6) & 0x3F)),
                    s += char(0x80 | (c & 0x3F));
            out.details.chars.push_back(std::move(s));
        }
    }
    return out;
}

}  // namespace

// Finds the regular and bold data for a font id. A bundled font brings both weights and its own
// kind, a custom font uses its one file for both, and an id that cannot be resolved gets the
// bundled Inter faces with a line on stderr.
LabelFontChoice choose_label_font(std::string_view font_id, const fonts::FontStore& store) {
    const auto& inter = fonts::bundled_fonts()[0];
    if (const auto* b = fonts::bundled(font_id)) return {b->regular, b->bold, b->kind};
    if (font_id.size() >= 7 && font_id.substr(0, 7) == "custom:") {
        if (auto bytes = store.custom(font_id)) return {*bytes, *bytes, 0};
        // An id listed as failed falls back without this message, which would wrongly say that no
        // path was supplied.
        if (store.failed().count(font_id) == 0)
            std::fprintf(stderr, "Warning: No path supplied for custom font %.*s; falling back to Inter\n",
                         int(font_id.size()), font_id.data());
        return {inter.regular, inter.bold, 0};
    }
    std::fprintf(stderr, "Warning: Unknown font_id '%.*s'; falling back to Inter\n", int(font_id.size()),
                 font_id.data());
    return {inter.regular, inter.bold, 0};
}

OverlayOutcome render_overlays(codec::Image& canvas, const scene::ExportImageData& image,
                               const scene::LabelStyleExport& style, const scene::AnchorStyleExport& anchor_style,
                               const fonts::FontStore& store, double sx, double sy, double ui,
                               const svg_overlay::FontContext& context, bool transparent,
                               const logos::LogoFileReader& logo_reader) {
    // A photo that hides distances hides them whatever the style says.
    scene::LabelStyleExport effective = style;
    // The photo can switch distances off but not on. The change goes into a copy, so the caller's
    // style stays as it was for other photos.
    if (image.show_distance == false && style.show_distance) effective.show_distance = false;

    const LabelFontChoice choice = choose_label_font(style.font_id, store);
    // Both weights are parsed before anything is drawn, so a malformed font leaves the canvas
    // untouched.
    if (!fonts::FontFace::parse(choice.regular, 0) || !fonts::FontFace::parse(choice.bold, 0))
        return OverlayError{OverlayError::Kind::Font, style.font_id, "malformed font"};
    // A custom font file cut short still reads, but the glyphs whose outlines
    // lay in the lost part would be left out of the text without a word: the
    // photo fails as for a malformed font.
    std::vector<std::string_view> used{style.font_id};
    // Only texts with content count, so a damaged font chosen for an empty text does not fail the
    // photo.
    if (image.block_marker)
        for (const auto& t : image.block_marker->texts)
            if (!t.content.empty()) used.push_back(t.font_id);
    for (const auto& t : image.free_texts)
        if (!t.content.empty()) used.push_back(t.font_id);
    // Ids without custom data in the store are passed over. A repeated id is merely checked again,
    // and the first damaged font in the order label, block, free texts is the one reported.
    for (std::string_view id : used)
        if (auto bytes = store.custom(id))
            if (auto why = fonts::cut_short_text(bytes->span()))
                return OverlayError{OverlayError::Kind::Font, std::string(id), *why};
    const label_text::LabelContext label_context = label_text::label_context_of(context);
    // The faces keep a pointer to label_context, so both must stay alive until the stack is drawn.
    const label_text::LabelFaces faces{choice.regular, choice.bold, &label_context, choice.kind};

    // One family is stored per text, empty texts included, so that entry i belongs to text i.
    // Skipping a text here would shift the fonts of those after it.
    std::vector<std::string> block_families, free_families;
    if (image.block_marker)
        for (const auto& t : image.block_marker->texts)
            block_families.push_back(svg_overlay::resolve_font_family_for_svg(t.font_id, store));
    for (const auto& t : image.free_texts)
        free_families.push_back(svg_overlay::resolve_font_family_for_svg(t.font_id, store));

    if (image.block_marker)
        diag("BoundaryExport", "Drawing block marker: {} points, closed=true, scale=({:.4f},{:.4f})",
             image.block_marker->points.size(), sx, sy);
    else
        diag("BoundaryExport", "block_marker is None \u2014 not drawing");

    const StackInput in{image,        sx,  sy, ui, effective, anchor_style, faces, block_families, free_families,
                        transparent, logo_reader, store, context};
    auto drawn = draw_overlay_stack(canvas, in);
    // Any error from the stack is reported with the Boundary kind, including one raised while
    // rendering the free texts.
    if (!drawn) return OverlayError{OverlayError::Kind::Boundary, {}, drawn.error()};
    if (image.block_marker) diag("BoundaryExport", "Done drawing block marker");
    return std::move(*drawn);
}

}  // namespace vel::overlay
