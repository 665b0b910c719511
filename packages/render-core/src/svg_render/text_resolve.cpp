/*
 * Turns an SVG text element of the libxml2 tree into the chunks, spans and per-character positions
 * that the layout takes. DocumentScope::of must run first: it indexes ids and the viewport size,
 * which paint, text path and percentage lookups then read. resolve_text computes styles from the
 * root down to the element, lets a Collector gather the drawn characters with their owning
 * elements, normalises white space, spreads the position attributes over the remaining characters,
 * and finally cuts them into chunks and spans. Positions are indexed by character after
 * white-space handling, owners by place in the Collector's element list.
 */
#include "svg_render/text_resolve.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "svg_render/svg_syntax.h"
#include "common/utf8.h"

namespace vel::svg_render {

using namespace svg_text;
using fonts::FontStretch;
using fonts::FontStyle;

namespace {

constexpr const char* kSvgNs = "http://www.w3.org/2000/svg";
constexpr const char* kXlinkNs = "http://www.w3.org/1999/xlink";

// Properties the text resolution reads, and whether they inherit.
struct PropertyInfo {
    const char* name;
    bool inherited;
};
// A name missing here is dropped by declarations, and prop then returns its fallback. The four
// rows marked false stay out of Style::props and are read from an element's own declarations.
constexpr PropertyInfo kProperties[] = {
    {"fill", true},           {"fill-opacity", true},      {"fill-rule", true},
    {"stroke", true},         {"stroke-width", true},      {"stroke-opacity", true},
    {"stroke-linecap", true}, {"stroke-linejoin", true},   {"stroke-miterlimit", true},
    {"stroke-dasharray", true}, {"stroke-dashoffset", true}, {"paint-order", true},
    {"font-family", true},    {"font-size", true},         {"font-weight", true},
    {"font-style", true},     {"font-stretch", true},      {"font-variant", true},
    {"font-variant-caps", true}, {"font-kerning", true},   {"kerning", true},
    {"letter-spacing", true}, {"word-spacing", true},      {"text-anchor", true},
    {"writing-mode", true},   {"dominant-baseline", true}, {"visibility", true},
    {"text-rendering", true}, {"color", true},
    {"baseline-shift", false}, {"alignment-baseline", false}, {"text-decoration", false},
    {"display", false},
};

const PropertyInfo* property(std::string_view name) {
    for (const auto& p : kProperties)
        if (name == p.name) return &p;
    return nullptr;
}

using Decls = std::map<std::string, std::string, std::less<>>;

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<std::string> get_attr(const xmlNode* node, const char* name) {
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        // Attributes with a namespace are skipped, so xlink:href is not taken for href. A present
        // but empty attribute gives an empty string, which callers can tell from an absent one.
        if (a->ns || std::strcmp(reinterpret_cast<const char*>(a->name), name) != 0) continue;
        xmlChar* v = xmlNodeListGetString(node->doc, a->children, 1);
        std::string out = v ? reinterpret_cast<const char*>(v) : "";
        xmlFree(v);
        return out;
    }
    return std::nullopt;
}

std::optional<std::string> get_href(const xmlNode* node) {
    if (xmlChar* v = xmlGetNsProp(node, BAD_CAST "href", BAD_CAST kXlinkNs)) {
        std::string out = reinterpret_cast<const char*>(v);
        xmlFree(v);
        return out;
    }
    return get_attr(node, "href");
}

// Presentation attributes, then the style attribute over them.
Decls declarations(const xmlNode* node) {
    Decls out;
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (a->ns) continue;
        const std::string_view name = reinterpret_cast<const char*>(a->name);
        if (!property(name)) continue;
        if (auto v = get_attr(node, reinterpret_cast<const char*>(a->name))) out[std::string(name)] = std::string(trim(*v));
    }
    // parse_style keeps the order of the declarations, so the last of several with the same name
    // wins. Its values come trimmed already.
    if (auto style = get_attr(node, "style")) {
        for (auto& [k, v] : parse_style(*style))
            if (property(k)) out[k] = v;
    }
    return out;
}

const std::string* find(const Decls& d, std::string_view key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// Pixels per unit at 96 to the inch, so 12pt is 12 * 4 / 3 = 16. An ex counts as half an em.
// to_user handles percentages before it gets here.
double unit_factor(LengthUnit u, double font_size) {
    switch (u) {
        case LengthUnit::None:
        case LengthUnit::Px: return 1;
        case LengthUnit::Em: return font_size;
        case LengthUnit::Ex: return font_size / 2;
        case LengthUnit::In: return 96;
        case LengthUnit::Cm: return 96 / 2.54;
        case LengthUnit::Mm: return 96 / 25.4;
        case LengthUnit::Pt: return 4.0 / 3.0;
        case LengthUnit::Pc: return 16;
        case LengthUnit::Percent: return 0;
    }
    return 1;
}

// percent_of is what 100% stands for: 50% of 300 gives 150, and callers pass 0 where a percentage
// has no reference. 1.5em at font size 20 gives 30.
float to_user(const Length& l, double font_size, double percent_of) {
    if (l.unit == LengthUnit::Percent) return static_cast<float>(l.value / 100 * percent_of);
    return static_cast<float>(l.value * unit_factor(l.unit, font_size));
}

// The computed values of one element that its children inherit.
struct Style {
    Decls props;  // inherited properties as specified
    // Size and weight are kept resolved, because em, percentages and "bolder" refer to the parent
    // where they are written; children must inherit the result, not the expression. The strings in
    // props are not used for these two.
    float font_size = 16;
    std::uint16_t weight = 400;
};

// Relative values refer to the parent's size: with a parent of 20, "larger" gives 24, 150% gives
// 30 and 2em gives 40. Malformed, negative or non-finite values, and "inherit" as well, keep the
// parent's size.
float font_size_of(const std::string& v, float parent) {
    static const std::pair<const char*, float> kKeywords[] = {
        {"xx-small", 9}, {"x-small", 10}, {"small", 13}, {"medium", 16},
        {"large", 18},   {"x-large", 24}, {"xx-large", 32},
    };
    const std::string s = lower_ascii(v);
    for (const auto& [k, size] : kKeywords)
        if (s == k) return size;
    if (s == "larger") return parent * 1.2f;
    if (s == "smaller") return parent / 1.2f;
    auto l = parse_length(s);
    if (!l) return parent;
    const float size = l->unit == LengthUnit::Em ? static_cast<float>(l->value) * parent
                       : l->unit == LengthUnit::Ex ? static_cast<float>(l->value) * parent / 2
                                                   : to_user(*l, parent, parent);
    return std::isfinite(size) && size >= 0 ? size : parent;
}

std::uint16_t weight_of(const std::string& v, std::uint16_t parent) {
    const std::string s = lower_ascii(v);
    if (s == "normal") return 400;
    if (s == "bold") return 700;
    // The thresholds follow the CSS table: bolder turns 400 into 700 and 700 into 900, lighter
    // turns 700 into 400 and 400 into 100.
    if (s == "bolder") return parent < 350 ? 400 : parent < 550 ? 700 : 900;
    if (s == "lighter") return parent < 550 ? 100 : parent < 750 ? 400 : 700;
    auto n = parse_number_list(s);
    if (n && n->size() == 1 && (*n)[0] >= 1 && (*n)[0] <= 1000) return static_cast<std::uint16_t>(std::lround((*n)[0]));
    return parent;
}

// Starts from a copy of the parent and overwrites what the element itself declares, so an
// "inherit" needs no work beyond being skipped. Size and weight are resolved against the parent,
// not against the copy under change.
Style compute(const Style& parent, const Decls& own) {
    Style st = parent;
    for (const auto& [k, v] : own) {
        const PropertyInfo* p = property(k);
        if (!p || !p->inherited || lower_ascii(v) == "inherit") continue;
        st.props[k] = v;
    }
    if (const std::string* fs = find(own, "font-size")) st.font_size = font_size_of(*fs, parent.font_size);
    if (const std::string* fw = find(own, "font-weight")) st.weight = weight_of(*fw, parent.weight);
    return st;
}

std::string prop(const Style& st, std::string_view key, std::string_view fallback) {
    const std::string* v = find(st.props, key);
    return v ? *v : std::string(fallback);
}

// 50% gives 0.5 and 1.7 is clamped to 1. A malformed value or one with a length unit counts as
// fully opaque.
float opacity_of(const std::string& v) {
    auto l = parse_length(v);
    if (!l || (l->unit != LengthUnit::None && l->unit != LengthUnit::Percent)) return 1;
    const double o = l->unit == LengthUnit::Percent ? l->value / 100 : l->value;
    return static_cast<float>(std::clamp(o, 0.0, 1.0));
}

bool is_paint_server(const xmlNode* n) {
    return is_svg_element(n, "linearGradient") || is_svg_element(n, "radialGradient") ||
           is_svg_element(n, "pattern");
}

// The paint text of a fill or stroke value; nothing for none.
std::optional<std::string> paint_value(const Style& st, const std::string& raw, const DocumentScope& scope) {
    std::string v(trim(raw));
    const std::string low = lower_ascii(v);
    if (low.empty() || low == "none") return std::nullopt;
    if (low == "currentcolor") {
        std::string c(trim(prop(st, "color", "black")));
        // A color of currentColor would refer to itself, so it ends in black.
        if (c.empty() || lower_ascii(c) == "currentcolor" || lower_ascii(c) == "inherit") c = "black";
        return c;
    }
    if (low.rfind("url(", 0) == 0) {
        const std::size_t close = v.find(')');
        if (close == std::string::npos) return std::nullopt;
        // From url("#g") red this takes the text between the brackets, drops the quotes and leaves
        // #g; red remains as the fallback.
        std::string_view ref = trim(std::string_view(v).substr(4, close - 4));
        if (!ref.empty() && (ref.front() == '"' || ref.front() == '\'') && ref.size() >= 2) ref = ref.substr(1, ref.size() - 2);
        if (!ref.empty() && ref.front() == '#') {
            // The reference is kept when its id belongs to a gradient or pattern. An id on another
            // kind of element counts as missing.
            auto it = scope.ids.find(std::string(ref.substr(1)));
            if (it != scope.ids.end() && is_paint_server(it->second)) return "url(#" + std::string(ref.substr(1)) + ")";
        }
        // A missing paint server: the fallback colour, else nothing.
        const std::string fallback(trim(std::string_view(v).substr(close + 1)));
        // A fallback may be a colour, none or currentColor, but not another url(. That bounds the
        // recursion at one level.
        if (fallback.empty() || lower_ascii(fallback).rfind("url(", 0) == 0) return std::nullopt;
        return paint_value(st, fallback, scope);
    }
    return v;
}

std::optional<Fill> fill_of(const Style& st, const DocumentScope& scope) {
    auto v = paint_value(st, prop(st, "fill", "black"), scope);
    if (!v) return std::nullopt;
    Fill f;
    f.paint = {*v, opacity_of(prop(st, "fill-opacity", "1"))};
    f.rule = lower_ascii(prop(st, "fill-rule", "nonzero")) == "evenodd" ? FillRule::EvenOdd : FillRule::NonZero;
    return f;
}

std::optional<Stroke> stroke_of(const Style& st, const DocumentScope& scope) {
    auto v = paint_value(st, prop(st, "stroke", "none"), scope);
    if (!v) return std::nullopt;
    // Percentages in stroke lengths refer to the normalised diagonal, the root of half the sum of
    // both squares: about 353.6 for 300 x 400, and 100 for a 100 x 100 square.
    const double diagonal = std::sqrt((double{scope.viewport_width} * scope.viewport_width +
                                       double{scope.viewport_height} * scope.viewport_height) / 2);
    Stroke s;
    s.paint = {*v, opacity_of(prop(st, "stroke-opacity", "1"))};
    if (auto w = parse_length(prop(st, "stroke-width", "1"))) s.width = to_user(*w, st.font_size, diagonal);
    // The negated comparison also catches NaN. A stroke of zero or negative width is no stroke at
    // all.
    if (!(s.width > 0) || !std::isfinite(s.width)) return std::nullopt;
    const std::string cap = lower_ascii(prop(st, "stroke-linecap", "butt"));
    s.linecap = cap == "round" ? LineCap::Round : cap == "square" ? LineCap::Square : LineCap::Butt;
    const std::string join = lower_ascii(prop(st, "stroke-linejoin", "miter"));
    s.linejoin = join == "round"        ? LineJoin::Round
                 : join == "bevel"      ? LineJoin::Bevel
                 : join == "miter-clip" ? LineJoin::MiterClip
                 : join == "arcs"       ? LineJoin::Arcs
                                        : LineJoin::Miter;
    if (auto m = parse_number_list(prop(st, "stroke-miterlimit", "4")); m && m->size() == 1 && (*m)[0] >= 1)
        s.miterlimit = static_cast<float>((*m)[0]);
    if (auto dashes = parse_length_list(prop(st, "stroke-dasharray", "none"))) {
        float sum = 0;
        bool negative = false;
        for (const Length& l : *dashes) {
            const float d = to_user(l, st.font_size, diagonal);
            negative = negative || d < 0 || !std::isfinite(d);
            sum += d;
            s.dasharray.push_back(d);
        }
        // A negative or non-finite entry, or a sum of zero, makes the line solid.
        if (negative || !(sum > 0)) {
            s.dasharray.clear();
        } else if (s.dasharray.size() % 2 == 1) {
            // An odd list is repeated to pair dashes with gaps: 5 3 2 becomes 5 3 2 5 3 2. The
            // copy is needed because a vector can't insert a range of its own elements.
            const auto copy = s.dasharray;
            s.dasharray.insert(s.dasharray.end(), copy.begin(), copy.end());
        }
    }
    if (auto off = parse_length(prop(st, "stroke-dashoffset", "0"))) s.dashoffset = to_user(*off, st.font_size, diagonal);
    return s;
}

PaintOrder paint_order_of(const Style& st) {
    const std::string v = lower_ascii(prop(st, "paint-order", "normal"));
    // Only the relative order of the two words counts. "stroke" alone puts the stroke first, and
    // "normal" contains neither word and gives fill first.
    const std::size_t f = v.find("fill"), s = v.find("stroke");
    if (s != std::string::npos && (f == std::string::npos || s < f)) return PaintOrder::StrokeAndFill;
    return PaintOrder::FillAndStroke;
}

FontStretch stretch_of(const std::string& raw) {
    static const std::pair<const char*, FontStretch> kKeywords[] = {
        {"ultra-condensed", FontStretch::UltraCondensed}, {"extra-condensed", FontStretch::ExtraCondensed},
        {"condensed", FontStretch::Condensed},            {"semi-condensed", FontStretch::SemiCondensed},
        {"normal", FontStretch::Normal},                  {"semi-expanded", FontStretch::SemiExpanded},
        {"expanded", FontStretch::Expanded},              {"extra-expanded", FontStretch::ExtraExpanded},
        {"ultra-expanded", FontStretch::UltraExpanded},
    };
    const std::string v = lower_ascii(trim(raw));
    for (const auto& [k, s] : kKeywords)
        if (v == k) return s;
    if (auto l = parse_length(v); l && l->unit == LengthUnit::Percent) {
        static const float kSteps[] = {50, 62.5f, 75, 87.5f, 100, 112.5f, 125, 150, 200};
        // The nearest step wins, starting from 100% at index 4; on a tie the earlier choice stays,
        // so 93.75% remains normal. 110% lies 2.5 from 112.5 and 10 from 100, giving index 5. The
        // cast needs enumerators that run from 1 in the order of kSteps.
        int best = 4;
        for (int i = 0; i < 9; ++i)
            if (std::fabs(kSteps[i] - l->value) < std::fabs(kSteps[best] - l->value)) best = i;
        return static_cast<FontStretch>(best + 1);
    }
    return FontStretch::Normal;
}

bool has_token(const std::string& list, std::string_view token) {
    const std::string v = lower_ascii(list);
    std::size_t p = 0;
    while ((p = v.find(token, p)) != std::string::npos) {
        // A hit counts when it is a whole word: "small-caps" within "all-small-caps" follows a
        // hyphen and is passed over. The search then resumes after the hit.
        const bool start = p == 0 || v[p - 1] == ' ' || v[p - 1] == '\t';
        const std::size_t e = p + token.size();
        const bool end = e == v.size() || v[e] == ' ' || v[e] == '\t';
        if (start && end) return true;
        p = e;
    }
    return false;
}

// libxml2 hands out valid UTF-8; anything else becomes U+FFFD.
void decode_utf8(std::string_view s, std::vector<char32_t>& out) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // A bad lead byte or a sequence cut off by the end yields one U+FFFD and moves on by one
        // byte, so decoding can pick up at the next valid character.
        if (n < 0 || i + static_cast<std::size_t>(n) >= s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three followers. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
        char32_t c = n == 0 ? b : b & (0x3F >> n);
        bool ok = true;
        for (int k = 1; k <= n; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (cb & 0x3F);
        }
        out.push_back(ok ? c : 0xFFFD);
        i += ok ? static_cast<std::size_t>(n) + 1 : 1;
    }
}

// One drawn element inside the text, or the text itself at index 0. decls holds what the element
// declares, style what it computes with inheritance. A parent has a lower index than its children,
// and -1 ends the climb at the text element.
struct Elem {
    const xmlNode* node;
    int parent;
    Decls decls;
    Style style;
    // The starting values form an empty range, first above end, which an element without
    // characters keeps.
    std::size_t first = SIZE_MAX;  // range of its characters after white-space handling
    std::size_t end = 0;
};

struct Char {
    char32_t c;
    int owner;  // index into the element list
    int path;   // index into the text path list, -1 outside text paths
};

// State of one descent through a text element. The indices in elems, chars and paths tie the three
// lists together, so they grow by appending while walk runs. abs serves to choose the accuracy of
// arc lengths.
struct Collector {
    const DocumentScope& scope;
    Transform abs;
    std::vector<Elem> elems;
    std::vector<Char> chars;
    std::vector<TextPath> paths;

    void walk(const xmlNode* parent_node, int parent, int path);
    std::optional<TextPath> text_path(const xmlNode* node, const Style& st) const;
};

std::optional<TextPath> Collector::text_path(const xmlNode* node, const Style& st) const {
    // Accepts a same-document reference to a path element with drawable data; otherwise the result
    // is nothing and walk drops the text path with its content.
    auto href = get_href(node);
    if (!href || href->empty() || (*href)[0] != '#') return std::nullopt;
    auto it = scope.ids.find(href->substr(1));
    if (it == scope.ids.end() || !is_svg_element(it->second, "path")) return std::nullopt;
    auto d = get_attr(it->second, "d");
    if (!d) return std::nullopt;
    auto path = parse_path_data(*d);
    if (!path) return std::nullopt;
    // The path's own transform is worked into its points, so lengths measured below are those
    // after it. A malformed one is ignored.
    if (auto t = get_attr(it->second, "transform")) {
        if (auto tr = parse_transform(*t)) {
            path = path->transformed(*tr);
            if (!path) return std::nullopt;
        }
    }
    TextPath tp;
    tp.path = std::move(*path);
    if (auto off = get_attr(node, "startOffset")) {
        if (auto l = parse_length(*off)) {
            // A percentage refers to the length of the whole path: 25% of a length of 400 gives
            // 100. An offset in em follows the font size of the textPath element.
            if (l->unit == LengthUnit::Percent) {
                const double accuracy = arc_length_accuracy(abs);
                double total = 0;
                for (const auto& c : tp.path.segments_as_cubics()) total += c.arc_length(accuracy);
                tp.start_offset = static_cast<float>(l->value / 100 * total);
            } else {
                tp.start_offset = to_user(*l, st.font_size, 0);
            }
        }
    }
    return tp;
}

// Depth first in document order, which gives chars the reading order and puts parents before
// children in elems. Elements that are skipped take their whole subtree with them.
void Collector::walk(const xmlNode* parent_node, int parent, int path) {
    for (const xmlNode* n = parent_node->children; n; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            std::vector<char32_t> cs;
            decode_utf8(reinterpret_cast<const char*>(n->content ? n->content : BAD_CAST ""), cs);
            for (char32_t c : cs) chars.push_back({c, parent, path});
            continue;
        }
        if (n->type != XML_ELEMENT_NODE) continue;
        const bool span = is_svg_element(n, "tspan") || is_svg_element(n, "a");
        const bool on_path = is_svg_element(n, "textPath") && path < 0;
        if (!span && !on_path) continue;  // title, desc, unknown content: not drawn
        Elem e{n, parent, declarations(n), {}};
        if (const std::string* display = find(e.decls, "display"); display && lower_ascii(*display) == "none") continue;
        // The parent is looked up by index because push_back can move the elements; a reference
        // held across the recursion would dangle.
        e.style = compute(elems[static_cast<std::size_t>(parent)].style, e.decls);
        int child_path = path;
        if (on_path) {
            auto tp = text_path(n, e.style);
            if (!tp) continue;  // a text path without a usable path draws nothing
            paths.push_back(std::move(*tp));
            child_path = static_cast<int>(paths.size()) - 1;
        }
        elems.push_back(std::move(e));
        walk(n, static_cast<int>(elems.size()) - 1, child_path);
    }
}

}  // namespace

bool is_svg_element(const xmlNode* node, const char* name) {
    if (!node || node->type != XML_ELEMENT_NODE) return false;
    // An element without a namespace passes as SVG; one in a foreign namespace fails even when its
    // local name matches.
    if (node->ns && node->ns->href && std::strcmp(reinterpret_cast<const char*>(node->ns->href), kSvgNs) != 0)
        return false;
    return std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

DocumentScope DocumentScope::of(xmlDoc* doc) {
    DocumentScope scope;
    const xmlNode* root = xmlDocGetRootElement(doc);
    // Iterative walk: documents can nest deeply.
    std::vector<const xmlNode*> stack;
    if (root) stack.push_back(root);
    while (!stack.empty()) {
        const xmlNode* n = stack.back();
        stack.pop_back();
        if (n->type != XML_ELEMENT_NODE) continue;
        if (auto id = get_attr(n, "id"); id && !id->empty()) {
            // emplace keeps the first element when an id occurs twice, first meaning document
            // order.
            scope.ids.emplace(*id, const_cast<xmlNode*>(n));
            if (is_svg_element(n, "linearGradient") || is_svg_element(n, "radialGradient")) {
                bool in_text = false;
                // Gradients inside a text element stay out of gradients but remain in ids, so
                // paint_value still finds them.
                for (const xmlNode* a = n->parent; a && a->type == XML_ELEMENT_NODE; a = a->parent)
                    in_text = in_text || is_svg_element(a, "text");
                if (!in_text) scope.gradients.emplace(*id, const_cast<xmlNode*>(n));
            }
        }
        std::vector<const xmlNode*> kids;
        for (const xmlNode* c = n->children; c; c = c->next) kids.push_back(c);
        // Children go on in reverse, so the first is popped first. That keeps document order, on
        // which the handling of duplicate ids rests.
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    if (root) {
        auto w = get_attr(root, "width");
        auto h = get_attr(root, "height");
        auto vb = get_attr(root, "viewBox");
        if (vb) {
            // The viewport comes from the view box's third and fourth numbers, so 0 0 300 150
            // gives 300 x 150. These sizes are the reference for percentages in positions, stroke
            // lengths and spacing.
            if (auto n = parse_number_list(*vb); n && n->size() == 4 && (*n)[2] > 0 && (*n)[3] > 0) {
                scope.viewport_width = static_cast<float>((*n)[2]);
                scope.viewport_height = static_cast<float>((*n)[3]);
            }
        } else if (w && h) {
            auto lw = parse_length(*w), lh = parse_length(*h);
            if (lw && lh && lw->unit != LengthUnit::Percent && lh->unit != LengthUnit::Percent) {
                scope.viewport_width = to_user(*lw, 16, 0);
                scope.viewport_height = to_user(*lh, 16, 0);
            }
        }
    }
    return scope;
}

std::optional<TextElement> resolve_text(xmlNode* text, const DocumentScope& scope) {
    // Ancestors from the root down to the element: inherited style and transform.
    std::vector<const xmlNode*> chain;
    for (const xmlNode* n = text; n && n->type == XML_ELEMENT_NODE; n = n->parent) chain.push_back(n);
    std::reverse(chain.begin(), chain.end());
    Style base;
    base.props["font-family"] = scope.default_family;
    Transform abs;
    Decls text_decls;
    for (const xmlNode* n : chain) {
        Decls d = declarations(n);
        base = compute(base, d);
        if (auto t = get_attr(n, "transform")) {
            // The element's transform acts before those of its ancestors: with translate(10)
            // outside and scale(2) inside, x = 3 becomes 6 and then 16.
            if (auto tr = parse_transform(*t)) abs = tr->then(abs);
        }
        if (n == text) text_decls = std::move(d);
    }
    if (const std::string* display = find(text_decls, "display"); display && lower_ascii(*display) == "none")
        return std::nullopt;

    Collector col{scope, abs, {}, {}, {}};
    col.elems.push_back(Elem{text, -1, text_decls, base});
    col.walk(text, 0, -1);

    // White space: line feed, carriage return and tab become spaces, runs
    // collapse to one, and the ends are trimmed.
    std::vector<Char> kept;
    kept.reserve(col.chars.size());
    for (Char ch : col.chars) {
        if (ch.c == '\n' || ch.c == '\r' || ch.c == '\t') ch.c = ' ';
        // The last kept character may belong to another element, so runs collapse across borders:
        // for "a " followed by a tspan with " b", the space kept is the one owned by the outer
        // element.
        if (ch.c == ' ' && (kept.empty() || kept.back().c == ' ')) continue;
        kept.push_back(ch);
    }
    while (!kept.empty() && kept.back().c == ' ') kept.pop_back();
    if (kept.empty()) return std::nullopt;
    const std::size_t n = kept.size();

    auto& elems = col.elems;
    // Each character widens the range of its owner and of the elements around it. For "ab" in the
    // text, "cd" in a tspan and "e" in the text again, the text covers 0 to 5 and the tspan 2 to
    // 4, end excluded.
    for (std::size_t i = 0; i < n; ++i) {
        for (int e = kept[i].owner; e >= 0; e = elems[static_cast<std::size_t>(e)].parent) {
            Elem& el = elems[static_cast<std::size_t>(e)];
            el.first = std::min(el.first, i);
            el.end = std::max(el.end, i + 1);
        }
    }

    // Per-character positions; inner elements override outer ones (the list
    // is in document order, parents first).
    std::vector<std::optional<float>> xs(n), ys(n);
    // An offset can default to 0, but an absolute position must be told from none, since its
    // presence starts a chunk; hence the optionals above.
    std::vector<float> dxs(n, 0), dys(n, 0), rots(n, 0);
    bool any_dx = false, any_dy = false, any_rotate = false;
    for (const Elem& el : elems) {
        if (el.first >= el.end || is_svg_element(el.node, "textPath")) continue;
        const float fs = el.style.font_size;
        // Entry k goes to the k-th character of the element's range, counted from 0 and including
        // characters of nested elements. Surplus entries are dropped: "10 20 30" on two characters
        // uses 10 and 20. A malformed list leaves the positions untouched.
        auto apply_lengths = [&](const char* name, double percent_of, auto&& store) {
            auto v = get_attr(el.node, name);
            if (!v) return;
            auto list = parse_length_list(*v);
            if (!list) return;
            for (std::size_t k = 0; k < list->size() && el.first + k < el.end; ++k)
                store(el.first + k, to_user((*list)[k], fs, percent_of));
        };
        apply_lengths("x", scope.viewport_width, [&](std::size_t i, float v) { xs[i] = v; });
        apply_lengths("y", scope.viewport_height, [&](std::size_t i, float v) { ys[i] = v; });
        apply_lengths("dx", scope.viewport_width, [&](std::size_t i, float v) { dxs[i] = v; any_dx = true; });
        apply_lengths("dy", scope.viewport_height, [&](std::size_t i, float v) { dys[i] = v; any_dy = true; });
        if (auto r = get_attr(el.node, "rotate")) {
            if (auto list = parse_number_list(*r); list && !list->empty()) {
                // The last angle holds for the rest of the element's characters.
                for (std::size_t i = el.first; i < el.end; ++i) {
                    // With "0 45" on four characters the angles are 0, 45, 45 and 45.
                    const std::size_t k = std::min(i - el.first, list->size() - 1);
                    rots[i] = static_cast<float>((*list)[k]);
                }
                any_rotate = true;
            }
        }
    }

    TextElement out;
    out.id = get_attr(text, "id").value_or("");
    out.abs_transform = abs;
    // The layout shifts a character only where both lists have an entry, so a
    // text with dy alone (or dx alone) carries both, the other one zeros.
    if (any_dx || any_dy) {
        out.dx = dxs;
        out.dy = dys;
    }
    if (any_rotate) out.rotate = rots;
    const std::string wm = lower_ascii(prop(base, "writing-mode", "lr"));
    out.writing_mode = (wm == "tb" || wm == "tb-rl" || wm == "vertical-rl" || wm == "vertical-lr")
                           ? WritingMode::TopToBottom
                           : WritingMode::LeftToRight;
    const std::string tr = lower_ascii(prop(base, "text-rendering", "auto"));
    out.rendering = tr == "optimizespeed"          ? TextRendering::OptimizeSpeed
                    : tr == "geometricprecision"   ? TextRendering::GeometricPrecision
                                                   : TextRendering::OptimizeLegibility;

    // start and end are byte offsets into the chunk's UTF-8 text, not character indices. Style
    // comes from the owner, while decorations and baseline shifts also look at the elements around
    // it.
    auto make_span = [&](int owner, std::size_t start, std::size_t end) {
        const Elem& el = elems[static_cast<std::size_t>(owner)];
        const Style& st = el.style;
        TextSpan s;
        s.start = start;
        s.end = end;
        s.fill = fill_of(st, scope);
        s.stroke = stroke_of(st, scope);
        s.paint_order = paint_order_of(st);
        s.font.families = parse_font_families(prop(st, "font-family", scope.default_family));
        if (s.font.families.empty()) s.font.families = parse_font_families(scope.default_family);
        s.font.weight = st.weight;
        s.font.stretch = stretch_of(prop(st, "font-stretch", "normal"));
        const std::string style = lower_ascii(prop(st, "font-style", "normal"));
        s.font.style = style == "italic" ? FontStyle::Italic : style == "oblique" ? FontStyle::Oblique : FontStyle::Normal;
        s.font_size = st.font_size;
        s.small_caps = has_token(prop(st, "font-variant", "normal"), "small-caps") ||
                       lower_ascii(prop(st, "font-variant-caps", "normal")) == "small-caps";
        // Either property can switch kerning off. For kerning, the exact text 0 does so, but not
        // 0px.
        s.kerning = lower_ascii(prop(st, "font-kerning", "auto")) != "none" && trim(prop(st, "kerning", "auto")) != "0";
        // Each decoration takes the paint of the element that asked for it.
        auto decoration = [&](std::string_view kind) -> std::optional<TextDecorationStyle> {
            // The climb stops at the nearest element that names this kind. A blue tspan in a red
            // underlined text thus gets a red line. Fill and stroke of the decoration may each be
            // absent.
            for (int e = owner; e >= 0; e = elems[static_cast<std::size_t>(e)].parent) {
                const Elem& d = elems[static_cast<std::size_t>(e)];
                const std::string* v = find(d.decls, "text-decoration");
                if (v && has_token(*v, kind)) return TextDecorationStyle{fill_of(d.style, scope), stroke_of(d.style, scope)};
            }
            return std::nullopt;
        };
        s.decoration.underline = decoration("underline");
        s.decoration.overline = decoration("overline");
        s.decoration.line_through = decoration("line-through");
        static const std::pair<const char*, DominantBaseline> kDominant[] = {
            {"auto", DominantBaseline::Auto}, {"use-script", DominantBaseline::UseScript},
            {"no-change", DominantBaseline::NoChange}, {"reset-size", DominantBaseline::ResetSize},
            {"ideographic", DominantBaseline::Ideographic}, {"alphabetic", DominantBaseline::Alphabetic},
            {"hanging", DominantBaseline::Hanging}, {"mathematical", DominantBaseline::Mathematical},
            {"central", DominantBaseline::Central}, {"middle", DominantBaseline::Middle},
            {"text-after-edge", DominantBaseline::TextAfterEdge}, {"text-bottom", DominantBaseline::TextAfterEdge},
            {"text-before-edge", DominantBaseline::TextBeforeEdge}, {"text-top", DominantBaseline::TextBeforeEdge},
        };
        const std::string dom = lower_ascii(prop(st, "dominant-baseline", "auto"));
        for (const auto& [k, v] : kDominant)
            if (dom == k) s.dominant_baseline = v;
        static const std::pair<const char*, AlignmentBaseline> kAlignment[] = {
            {"auto", AlignmentBaseline::Auto}, {"baseline", AlignmentBaseline::Baseline},
            {"before-edge", AlignmentBaseline::BeforeEdge}, {"text-before-edge", AlignmentBaseline::TextBeforeEdge},
            {"middle", AlignmentBaseline::Middle}, {"central", AlignmentBaseline::Central},
            {"after-edge", AlignmentBaseline::AfterEdge}, {"text-after-edge", AlignmentBaseline::TextAfterEdge},
            {"ideographic", AlignmentBaseline::Ideographic}, {"alphabetic", AlignmentBaseline::Alphabetic},
            {"hanging", AlignmentBaseline::Hanging}, {"mathematical", AlignmentBaseline::Mathematical},
        };
        if (const std::string* ab = find(el.decls, "alignment-baseline")) {
            const std::string a = lower_ascii(*ab);
            for (const auto& [k, v] : kAlignment)
                if (a == k) s.alignment_baseline = v;
        }
        // Shifts of the element and its ancestors inside the text, outermost first.
        std::vector<int> line;
        for (int e = owner; e >= 0; e = elems[static_cast<std::size_t>(e)].parent) line.push_back(e);
        // line was gathered from the inside out and is read backwards. A super inside a sub thus
        // gives Subscript, then Superscript.
        for (auto it = line.rbegin(); it != line.rend(); ++it) {
            const Elem& d = elems[static_cast<std::size_t>(*it)];
            const std::string* v = find(d.decls, "baseline-shift");
            if (!v) continue;
            const std::string b = lower_ascii(*v);
            BaselineShift shift;
            if (b == "sub") {
                shift.kind = BaselineShift::Kind::Subscript;
            } else if (b == "super") {
                shift.kind = BaselineShift::Kind::Superscript;
            } else if (auto l = parse_length(b)) {
                shift.kind = BaselineShift::Kind::Length;
                // em and percentages refer to the font size of the element that declares the
                // shift: 50% at size 20 is 10.
                shift.length = to_user(*l, d.style.font_size, d.style.font_size);
            } else {
                continue;  // "baseline" and invalid values shift nothing
            }
            s.baseline_shift.push_back(shift);
        }
        const std::string vis = lower_ascii(prop(st, "visibility", "visible"));
        s.visible = vis != "hidden" && vis != "collapse";
        auto spacing = [&](const char* key) {
            const std::string v = prop(st, key, "normal");
            if (lower_ascii(v) == "normal") return 0.0f;
            auto l = parse_length(v);
            return l ? to_user(*l, st.font_size, scope.viewport_width) : 0.0f;
        };
        s.letter_spacing = spacing("letter-spacing");
        s.word_spacing = spacing("word-spacing");
        if (auto tl = get_attr(el.node, "textLength")) {
            // A negative length is ignored. The attribute is read from the owner alone, not from
            // the elements around it.
            if (auto l = parse_length(*tl); l && l->value >= 0) s.text_length = to_user(*l, st.font_size, scope.viewport_width);
        }
        if (auto la = get_attr(el.node, "lengthAdjust"); la && trim(*la) == "spacingAndGlyphs")
            s.length_adjust = LengthAdjust::SpacingAndGlyphs;
        return s;
    };

    // Chunks start at every absolutely positioned character and where a text
    // path starts or ends; spans are the runs of one owning element.
    for (std::size_t i = 0; i < n;) {
        TextChunk chunk;
        chunk.x = xs[i];
        chunk.y = ys[i];
        // The anchor of the chunk's first character holds for the whole chunk, even when later
        // spans belong to elements with another value.
        const std::string anchor = lower_ascii(prop(elems[static_cast<std::size_t>(kept[i].owner)].style, "text-anchor", "start"));
        chunk.anchor = anchor == "middle" ? TextAnchor::Middle : anchor == "end" ? TextAnchor::End : TextAnchor::Start;
        if (kept[i].path >= 0) chunk.flow = col.paths[static_cast<std::size_t>(kept[i].path)];
        std::size_t j = i;
        // j == i admits the first character although it may carry a position, which guarantees
        // progress. With x="0 50" on "abcd" the chunks are "a" and "bcd".
        while (j < n && (j == i || (!xs[j] && !ys[j] && kept[j].path == kept[i].path))) {
            const int owner = kept[j].owner;
            const std::size_t start = chunk.text.size();
            // Repeats the chunk test, so that a span ends at a change of owner and at a chunk
            // border alike. An owner that returns after a nested element gets a new span: "a", a
            // tspan "b" and "c" make three.
            while (j < n && kept[j].owner == owner && (j == i || (!xs[j] && !ys[j] && kept[j].path == kept[i].path))) {
                append_utf8(chunk.text, kept[j].c);
                ++j;
            }
            chunk.spans.push_back(make_span(owner, start, chunk.text.size()));
        }
        out.chunks.push_back(std::move(chunk));
        i = j;
    }
    return out;
}

}  // namespace vel::svg_render
