#include <libxml/tree.h>

#include <algorithm>
#include <optional>
#include <span>

#include "svg_overlay/substitute_faces.h"
#include "svg_render/node_markup.h"
#include "svg_render/overlay_text.h"
#include "svg_render/render.h"
#include "svg_render/svg_tree.h"
#include "svg_render/text_resolve.h"
#include "svg_text/convert.h"

namespace vel::svg_render {

namespace {

// Characters that never count as missing: controls, white space and the joiners.
bool never_missing(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    switch (c) {
        case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
        case 0x205F: case 0x3000: case 0x200C: case 0x200D:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::vector<xmlNode*> text_elements(xmlDoc* doc) {
    std::vector<xmlNode*> out;
    std::vector<xmlNode*> stack;
    if (xmlNode* root = xmlDocGetRootElement(doc)) stack.push_back(root);
    while (!stack.empty()) {
        xmlNode* n = stack.back();
        stack.pop_back();
        if (n->type != XML_ELEMENT_NODE) continue;
        if (is_svg_element(n, "text")) {
            out.push_back(n);
            continue;
        }
        std::vector<xmlNode*> kids;
        for (xmlNode* c = n->children; c; c = c->next) kids.push_back(c);
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return out;
}

// The attributes of a <text> element that still apply to what it becomes.
constexpr const char* kCarriedAttributes[] = {"transform", "opacity", "clip-path", "mask", "filter", "style", "class"};

Result<void> replace_text(xmlNode* text, const svg_text::TextElement* element) {
    if (!element || !element->flattened) {
        xmlUnlinkNode(text);
        xmlFreeNode(text);
        return {};
    }
    std::string markup = std::string("<g xmlns=\"") + kSvgNamespace + "\" xmlns:xlink=\"" + kXlinkNamespace + "\"";
    for (const char* name : kCarriedAttributes) {
        if (xmlChar* v = xmlGetNoNsProp(text, BAD_CAST name)) {
            xmlChar* escaped = xmlEncodeSpecialChars(text->doc, v);
            markup += std::string(" ") + name + "=\"" + reinterpret_cast<const char*>(escaped) + "\"";
            xmlFree(escaped);
            xmlFree(v);
        }
    }
    markup += ">";
    write_node(svg_text::Node{*element->flattened}, markup);
    markup += "</g>";
    VEL_TRY(auto drawn, XmlTree::parse(markup));
    xmlNode* copy = xmlDocCopyNode(xmlDocGetRootElement(drawn.doc()), text->doc, 1);
    if (!copy) return parse_failed("out of memory");
    xmlReplaceNode(text, copy);
    xmlFreeNode(text);
    return {};
}

}  // namespace

bool draws_with(std::span<const svg_text::TextElement> texts, std::span<const fonts::FaceId> faces) {
    for (const auto& t : texts)
        for (const auto& span : t.layouted)
            for (const auto& g : span.positioned_glyphs)
                if (std::find(faces.begin(), faces.end(), g.font) != faces.end()) return true;
    return false;
}

std::vector<char32_t> notdef_chars(std::span<const svg_text::TextElement> texts, const fonts::FontDatabase& db) {
    std::vector<char32_t> out;
    for (const auto& t : texts) {
        for (const auto& span : t.layouted) {
            const auto& glyphs = span.positioned_glyphs;
            for (std::size_t k = 0; k < glyphs.size(); ++k) {
                const auto& g = glyphs[k];
                if (g.id != 0) continue;
                // Only one glyph of a multi-glyph cluster carries the cluster's
                // text (the last one in logical order); a missing glyph without
                // text takes it from there, or "🏠" followed by a joiner would
                // go unreported. Characters the face has are filtered below.
                const std::string* text = &g.text;
                for (std::size_t j = k + 1; text->empty() && j < glyphs.size(); ++j) text = &glyphs[j].text;
                for (std::size_t j = k; text->empty() && j-- > 0;) text = &glyphs[j].text;
                for (std::size_t i = 0; i < text->size();) {
                    const char32_t c = svg_text::char_at(*text, i);
                    const auto b = static_cast<unsigned char>((*text)[i]);
                    i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                    if (never_missing(c) || fonts::has_char(db, g.font, c)) continue;
                    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
                }
            }
        }
    }
    return out;
}

Result<LaidOutDocument> lay_out_document(std::string_view document, const svg_overlay::FontContext& context) {
    if (auto fallback = context.donor ? context.donor->outline_fallback() : std::nullopt)
        svg_text::set_outline_fallback(std::move(*fallback));
    auto substitutes = svg_overlay::SvgSubstitutes::make(context);
    const svg_text::FontResolver resolver{svg_overlay::make_font_selector(context), substitutes->selector()};
    const bool blink_metrics = context.options.engine == fonts::PreviewEngine::Blink;

    VEL_TRY(auto xml, XmlTree::parse(document));
    LaidOutDocument out;
    out.db = context.fonts.db;
    const DocumentScope scope = DocumentScope::of(xml.doc());
    svg_text::FragmentIds ids("vel-glyph-");
    // Every text is resolved before any is replaced: the scope points into the tree.
    const std::vector<xmlNode*> nodes = text_elements(xml.doc());
    std::vector<std::optional<svg_text::TextElement>> resolved;
    resolved.reserve(nodes.size());
    for (xmlNode* node : nodes) resolved.push_back(resolve_text(node, scope));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        auto& element = resolved[i];
        if (element && svg_text::convert(*element, resolver, out.db, blink_metrics, ids)) {
            VEL_CHECK(replace_text(nodes[i], &*element));
            out.texts.push_back(std::move(*element));
        } else {
            VEL_CHECK(replace_text(nodes[i], nullptr));
        }
    }
    const auto emboldened = substitutes->emboldened();
    out.notes.drew_emboldened = !emboldened.empty() && draws_with(out.texts, emboldened);
    if (out.db) out.notes.missing_chars = notdef_chars(out.texts, *out.db);
    out.document = xml.serialise();
    return out;
}

Result<OverlayNotes> render_svg_overlay(raster::RgbaImage& canvas, std::string_view document, std::int32_t dx,
                                        std::int32_t dy, std::uint32_t width, std::uint32_t height,
                                        const svg_overlay::FontContext& context) {
    if (width == 0 || height == 0) return OverlayNotes{};
    VEL_TRY(auto laid_out, lay_out_document(document, context));
    VEL_TRY(auto tree, SvgTree::load(laid_out.document));
    VEL_TRY(auto pixmap, render_tree(tree, width, height));
    alpha_blit(canvas, pixmap, dx, dy);
    return std::move(laid_out.notes);
}

}  // namespace vel::svg_render
