/*
 * Replaces the text elements of an SVG document with the shapes they are drawn as, then rasterises
 * the result onto a canvas. lay_out_document resolves all texts against the untouched tree,
 * converts them one at a time, and has replace_text swap each for a group that is written as
 * markup, parsed again and copied into the document. One id source and one paint counter are
 * shared by all texts, so that generated names stay distinct across the document. The notes are
 * gathered from the laid-out texts once the loop is over. render_svg_overlay then loads the
 * serialised document, renders it and blends it in.
 */
#include <libxml/tree.h>

#include <algorithm>
#include <optional>
#include <span>

#include "svg_overlay/substitute_faces.h"
#include "svg_render/node_markup.h"
#include "svg_render/overlay_text.h"
#include "svg_render/render.h"
#include "common/svg_number_forms.h"
#include "svg_overlay/xml_escape.h"
#include "svg_render/svg_syntax.h"
#include "svg_render/svg_tree.h"
#include "svg_render/text_resolve.h"
#include "svg_render/webkit_text_image.h"
#include "svg_text/convert.h"

namespace vel::svg_render {

namespace {

// Characters that never count as missing: controls, white space and the joiners.
bool never_missing(char32_t c) {
    // The C0 controls, then DEL with the C1 controls.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    switch (c) {
        case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
        case 0x205F: case 0x3000: case 0x200C: case 0x200D:
            return true;
        default:
            // The run of typographic spaces from en quad to hair space.
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Collects the elements in document order with an explicit stack, so deep nesting does not use up
// the call stack.
std::vector<xmlNode*> text_elements(xmlDoc* doc) {
    std::vector<xmlNode*> out;
    std::vector<xmlNode*> stack;
    if (xmlNode* root = xmlDocGetRootElement(doc)) stack.push_back(root);
    while (!stack.empty()) {
        xmlNode* n = stack.back();
        stack.pop_back();
        if (n->type != XML_ELEMENT_NODE) continue;
        if (is_svg_element(n, "text")) {
            // The inside of a found text is not searched. No entry in the list is therefore a
            // descendant of another, and freeing one leaves the others valid.
            out.push_back(n);
            continue;
        }
        std::vector<xmlNode*> kids;
        for (xmlNode* c = n->children; c; c = c->next) kids.push_back(c);
        // Pushed in reverse, so that the first child is popped first and document order holds.
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return out;
}

// The attributes of a <text> element that still apply to what it becomes.
constexpr const char* kCarriedAttributes[] = {"transform", "opacity", "clip-path", "mask", "filter", "style", "class"};

// Absent and empty attributes stay distinct: nullopt for the first, an empty string for the
// second. libxml2 hands out an allocated copy, which is freed once the string has its own.
std::optional<std::string> attr_of(const xmlNode* n, const char* name) {
    xmlChar* v = xmlGetNoNsProp(n, BAD_CAST name);
    if (!v) return std::nullopt;
    std::string out = reinterpret_cast<const char*>(v);
    xmlFree(v);
    return out;
}

// An attribute of a gradient or of the gradients it references.
std::optional<std::string> gradient_attr(const xmlNode* n, const char* name, const DocumentScope& scope) {
    // The depth limit ends the walk when gradients reference each other in a circle.
    for (int depth = 0; n && depth < 16; ++depth) {
        if (auto v = attr_of(n, name)) return v;
        // The namespaced xlink:href wins, and a plain href is read only when it is absent.
        xmlChar* href = xmlGetNsProp(n, BAD_CAST "href", BAD_CAST kXlinkNamespace);
        std::string target = href ? reinterpret_cast<const char*>(href) : attr_of(n, "href").value_or("");
        if (href) xmlFree(href);
        // Only references within the document can be followed, that is "#" and at least one more
        // character.
        if (target.size() < 2 || target[0] != '#') return std::nullopt;
        auto it = scope.gradients.find(target.substr(1));
        // An id that is no known gradient sets n to null, which ends the loop without a value.
        n = it == scope.gradients.end() ? nullptr : it->second;
    }
    return std::nullopt;
}

// A coordinate of a bounding-box gradient as a fraction of the box.
std::string fraction(const std::optional<std::string>& v, const char* fallback) {
    // "50%" gives 0.5 and "0.25" stays 0.25, while an absent or unreadable value takes the
    // fallback. The fallback must itself be a valid length, since its result is used without
    // another test.
    auto l = parse_length(v.value_or(fallback));
    if (!l) l = parse_length(fallback);
    const double f = l->unit == LengthUnit::Percent ? l->value / 100 : l->value;
    return svg_overlay::fmt_f32(static_cast<float>(f));
}

// Walks the groups and changes fills and strokes whose value equals the old one exactly. Images
// and fragments are left as they are.
void rename_paint(svg_text::Node& node, const std::string& from, const std::string& to) {
    if (auto* g = std::get_if<svg_text::GroupNode>(&node.value)) {
        for (auto& c : g->children) rename_paint(c, from, to);
    } else if (auto* p = std::get_if<svg_text::PathNode>(&node.value)) {
        if (p->fill && p->fill->paint.value == from) p->fill->paint.value = to;
        if (p->stroke && p->stroke->paint.value == from) p->stroke->paint.value = to;
    }
}

// Gradients in bounding-box units span the whole text, not each path it
// became: such a gradient gets a user-space copy fitted to the text's box.
std::string text_gradients(svg_text::GroupNode& group, const svg_text::TextElement& element,
                           const DocumentScope& scope, int& counter) {
    // Without a box there is nothing to fit a gradient to, and the paints keep their original
    // references.
    if (!element.bounding_box) return {};
    const svg_text::Rect& box = *element.bounding_box;
    std::vector<std::string> ids;
    for (const auto& chunk : element.chunks)
        for (const auto& span : chunk.spans) {
            // Points into the element's spans, which stay unchanged while the ids are collected.
            // Decorations count too, as an underline may have a gradient that the letters do not
            // use.
            std::vector<const svg_text::Paint*> paints;
            auto add = [&](const std::optional<svg_text::Fill>& f, const std::optional<svg_text::Stroke>& s) {
                if (f) paints.push_back(&f->paint);
                if (s) paints.push_back(&s->paint);
            };
            add(span.fill, span.stroke);
            for (const auto* d : {&span.decoration.underline, &span.decoration.overline, &span.decoration.line_through})
                if (*d) add((*d)->fill, (*d)->stroke);
            for (const auto* paint : paints)
                if (paint->value.rfind("url(#", 0) == 0 && std::find(ids.begin(), ids.end(), paint->value) == ids.end())
                    ids.push_back(paint->value);
        }
    std::string defs;
    for (const std::string& url : ids) {
        // Cuts off the five characters of "url(#" and the closing parenthesis: "url(#ab)" has 8
        // characters, so 2 are taken from position 5, giving "ab".
        const std::string id = url.substr(5, url.size() - 6);
        auto it = scope.gradients.find(id);
        // The reference may name something other than a gradient, and then it stays as written.
        if (it == scope.gradients.end()) continue;
        const xmlNode* g = it->second;
        // User-space gradients do not depend on the box of the shape they paint, so splitting the
        // text into paths does not change them.
        if (gradient_attr(g, "gradientUnits", scope).value_or("objectBoundingBox") == "userSpaceOnUse") continue;
        const bool linear = is_svg_element(g, "linearGradient");
        // The counter belongs to the caller and runs on across texts, so two texts that use the
        // same gradient get separate copies, each fitted to its own box.
        const std::string copy = "vel-text-paint-" + std::to_string(++counter);
        // Maps the unit square onto the text's box. For a box at (10, 20) of size 100 by 30, the
        // middle (0.5, 0.5) lands on (60, 35).
        std::string t = "matrix(" + svg_overlay::fmt_f32(box.width) + " 0 0 " + svg_overlay::fmt_f32(box.height) +
                        " " + svg_overlay::fmt_f32(box.x) + " " + svg_overlay::fmt_f32(box.y) + ")";
        // Placed to the right of the box matrix, so the gradient's own transform acts first, while
        // coordinates are still fractions of the box.
        if (auto own = gradient_attr(g, "gradientTransform", scope)) t += " " + *own;
        // The copy holds no stops and inherits them through the reference, so the original
        // gradient must stay in the document. Units, coordinates and transform are written out
        // because the copy needs its own.
        std::string e = std::string("<") + (linear ? "linearGradient" : "radialGradient") + " id=\"" + copy +
                        "\" xlink:href=\"#" + svg_overlay::xml_escape(id) + "\" gradientUnits=\"userSpaceOnUse\"";
        auto coord = [&](const char* name, const char* fallback) {
            e += std::string(" ") + name + "=\"" + fraction(gradient_attr(g, name, scope), fallback) + "\"";
        };
        if (linear) {
            coord("x1", "0");
            coord("y1", "0");
            coord("x2", "1");
            coord("y2", "0");
        } else {
            coord("cx", "0.5");
            coord("cy", "0.5");
            coord("r", "0.5");
            // SVG places an unstated focal point at the centre, so cx and cy stand in for missing
            // fx and fy.
            const auto cx = gradient_attr(g, "cx", scope), cy = gradient_attr(g, "cy", scope);
            e += " fx=\"" + fraction(gradient_attr(g, "fx", scope) ? gradient_attr(g, "fx", scope) : cx, "0.5") + "\"";
            e += " fy=\"" + fraction(gradient_attr(g, "fy", scope) ? gradient_attr(g, "fy", scope) : cy, "0.5") + "\"";
            if (gradient_attr(g, "fr", scope)) coord("fr", "0");
        }
        e += " gradientTransform=\"" + svg_overlay::xml_escape(t) + "\"/>";
        defs += e;
        // rename_paint works on a Node, so the group is moved into a temporary one and moved back
        // afterwards, without copying the tree.
        svg_text::Node root{std::move(group)};
        rename_paint(root, url, "url(#" + copy + ")");
        group = std::move(std::get<svg_text::GroupNode>(root.value));
    }
    return defs;
}

// Takes the text element out of the tree and frees it on success, so the caller must not use the
// pointer afterwards. A null element, or one without a drawing, is simply removed. An error
// returns before the tree is touched.
Result<void> replace_text(xmlNode* text, svg_text::TextElement* element, const DocumentScope& scope, int& counter) {
    if (!element || !element->flattened) {
        xmlUnlinkNode(text);
        xmlFreeNode(text);
        return {};
    }
    // The group is parsed as a document of its own, so it must declare both namespaces. The xlink
    // one serves image data and gradient copies.
    std::string markup = std::string("<g xmlns=\"") + kSvgNamespace + "\" xmlns:xlink=\"" + kXlinkNamespace + "\"";
    for (const char* name : kCarriedAttributes) {
        if (xmlChar* v = xmlGetNoNsProp(text, BAD_CAST name)) {
            // libxml2 returns the value with entities already resolved, so it has to be escaped
            // again before it goes into markup. Both strings are separate allocations.
            xmlChar* escaped = xmlEncodeSpecialChars(text->doc, v);
            markup += std::string(" ") + name + "=\"" + reinterpret_cast<const char*>(escaped) + "\"";
            xmlFree(escaped);
            xmlFree(v);
        }
    }
    markup += ">";
    // Must come before write_node: it renames paints inside the flattened group, and the markup
    // has to carry the new names.
    markup += text_gradients(*element->flattened, *element, scope, counter);
    // Writes from a copy of the group, so the element keeps its drawing when the caller stores it.
    write_node(svg_text::Node{*element->flattened}, markup);
    markup += "</g>";
    VEL_TRY(auto drawn, XmlTree::parse(markup));
    // The parsed tree belongs to drawn and goes away with it, so a deep copy is made for the
    // target document.
    xmlNode* copy = xmlDocCopyNode(xmlDocGetRootElement(drawn.doc()), text->doc, 1);
    if (!copy) return parse_failed("out of memory");
    // This only unlinks the old node, which is why it is freed separately.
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
                // Glyph 0 is the one a font shows for characters it cannot draw.
                if (g.id != 0) continue;
                // Only one glyph of a multi-glyph cluster carries the cluster's
                // text (the last one in logical order); a missing glyph without
                // text takes it from there, or "🏠" followed by a joiner would
                // go unreported. Characters the face has are filtered below.
                const std::string* text = &g.text;
                // Later glyphs are searched first, then the earlier ones from k - 1 down to 0.
                // Both loops stop at the first text that is not empty.
                for (std::size_t j = k + 1; text->empty() && j < glyphs.size(); ++j) text = &glyphs[j].text;
                for (std::size_t j = k; text->empty() && j-- > 0;) text = &glyphs[j].text;
                for (std::size_t i = 0; i < text->size();) {
                    const char32_t c = svg_text::char_at(*text, i);
                    const auto b = static_cast<unsigned char>((*text)[i]);
                    // The lead byte gives the length of the UTF-8 sequence: 0xC3 starts two bytes,
                    // 0xE2 three and 0xF0 four. The text is expected to be valid UTF-8.
                    i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                    if (never_missing(c) || fonts::has_char(db, g.font, c)) continue;
                    // A linear search keeps the order of first appearance.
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
    // Kept for the whole function: it supplies the selector for the layout and is asked afterwards
    // which faces were emboldened.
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
    // Slot i belongs to nodes[i]. A text that cannot be resolved keeps an empty slot, so the two
    // lists stay aligned.
    std::vector<std::optional<svg_text::TextElement>> resolved;
    resolved.reserve(nodes.size());
    for (xmlNode* node : nodes) resolved.push_back(resolve_text(node, scope));
    int paint_counter = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        auto& element = resolved[i];
        if (element && svg_text::convert(*element, resolver, out.db, blink_metrics, ids)) {
            // The preview's glyphs are WebKitGTK's; Blink draws outlines the way librsvg does.
            if (!blink_metrics && out.db)
                if (auto image = webkit_text_image(*element, *out.db)) element->flattened = std::move(*image);
            // Has to run before the element is moved into the results, because it reads the
            // drawing and the box from it.
            VEL_CHECK(replace_text(nodes[i], &*element, scope, paint_counter));
            out.texts.push_back(std::move(*element));
        } else {
            // A text that could not be resolved or converted is removed, so no text element is
            // left for the rasteriser.
            VEL_CHECK(replace_text(nodes[i], nullptr, scope, paint_counter));
        }
    }
    const auto emboldened = substitutes->emboldened();
    // Looks at the texts actually drawn, so an emboldened face that was selected but ended up in
    // no glyph sets no note.
    out.notes.drew_emboldened = !emboldened.empty() && draws_with(out.texts, emboldened);
    if (out.db) out.notes.missing_chars = notdef_chars(out.texts, *out.db);
    out.document = xml.serialise();
    return out;
}

Result<OverlayNotes> render_svg_overlay(codec::Image& canvas, std::string_view document, std::int32_t dx,
                                        std::int32_t dy, std::uint32_t width, std::uint32_t height,
                                        const svg_overlay::FontContext& context) {
    // An empty target returns before the document is parsed, so even a malformed one gives no
    // error here.
    if (width == 0 || height == 0) return OverlayNotes{};
    VEL_TRY(auto laid_out, lay_out_document(document, context));
    VEL_TRY(auto tree, SvgTree::load(laid_out.document));
    VEL_TRY(auto pixmap, render_tree(tree, width, height));
    // The only step that writes to the canvas, and the last that matters: a failure in parsing,
    // layout or rendering leaves the pixels as they were.
    alpha_blit(canvas, pixmap, dx, dy);
    return std::move(laid_out.notes);
}

}  // namespace vel::svg_render
