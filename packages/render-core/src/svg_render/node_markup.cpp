/*
 * Turns laid-out drawing nodes into SVG text by appending to one output string. write_node picks
 * the writer for the kind of node, and groups call back into it for their children, so nesting in
 * the tree becomes nesting in the markup. The path, image and group writers test for undrawable
 * input before they append anything, so a skipped node leaves no half-written element. Attribute
 * values with outside content go through attr, which escapes them, while image data and ready-made
 * fragments are appended as they are. The xlink prefix is used but not declared here, so the
 * output has to sit under an element that declares it.
 */
#include "svg_render/node_markup.h"

#include <cmath>

#include "common/base64.h"
#include "common/svg_number_forms.h"
#include "svg_overlay/xml_escape.h"

namespace vel::svg_render {

using namespace svg_text;

namespace {

std::string num(float v) { return svg_overlay::fmt_f32(v); }

bool finite(const Transform& t) { return t.is_finite(); }

// Only the value is escaped. The name is copied as it stands and must already be a valid attribute
// name.
void attr(std::string& out, const char* name, const std::string& value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += svg_overlay::xml_escape(value);
    out += '"';
}

void write_id(std::string& out, const std::string& id) {
    if (!id.empty()) attr(out, "id", id);
}

const char* linecap(LineCap c) {
    switch (c) {
        case LineCap::Round: return "round";
        case LineCap::Square: return "square";
        case LineCap::Butt: break;
    }
    return "butt";
}

const char* linejoin(LineJoin j) {
    switch (j) {
        case LineJoin::MiterClip: return "miter-clip";
        case LineJoin::Round: return "round";
        case LineJoin::Bevel: return "bevel";
        case LineJoin::Arcs: return "arcs";
        case LineJoin::Miter: break;
    }
    return "miter";
}

const char* rendering(ShapeRendering r) {
    switch (r) {
        case ShapeRendering::OptimizeSpeed: return "optimizeSpeed";
        case ShapeRendering::CrispEdges: return "crispEdges";
        case ShapeRendering::GeometricPrecision: break;
    }
    return "geometricPrecision";
}

// The path data is built first, because an empty result (no verbs, or a bad coordinate) means the
// element must not be started. Optional attributes are written only when they differ from SVG's
// initial values, such as opacity 1 or miter limit 4.
void write_path(const PathNode& p, std::string& out) {
    const std::string d = path_data(p.path);
    if (d.empty()) return;
    out += "<path";
    write_id(out, p.id);
    attr(out, "d", d);
    if (p.fill) {
        attr(out, "fill", p.fill->paint.value);
        if (p.fill->paint.opacity != 1) attr(out, "fill-opacity", num(p.fill->paint.opacity));
        if (p.fill->rule == FillRule::EvenOdd) attr(out, "fill-rule", "evenodd");
    } else {
        // Has to be spelled out: a path without a fill attribute would inherit one or be painted
        // black.
        attr(out, "fill", "none");
    }
    if (p.stroke) {
        const Stroke& s = *p.stroke;
        attr(out, "stroke", s.paint.value);
        if (s.paint.opacity != 1) attr(out, "stroke-opacity", num(s.paint.opacity));
        attr(out, "stroke-width", num(s.width));
        if (s.linecap != LineCap::Butt) attr(out, "stroke-linecap", linecap(s.linecap));
        if (s.linejoin != LineJoin::Miter) attr(out, "stroke-linejoin", linejoin(s.linejoin));
        if (s.miterlimit != 4) attr(out, "stroke-miterlimit", num(s.miterlimit));
        if (!s.dasharray.empty()) {
            std::string dashes;
            // The separator depends on what is already collected, so dashes 4 and 2 are joined by
            // one space with none in front.
            for (float v : s.dasharray) dashes += (dashes.empty() ? "" : " ") + num(v);
            attr(out, "stroke-dasharray", dashes);
            // An offset has no effect on a solid line, so it is written only along with dashes.
            if (s.dashoffset != 0) attr(out, "stroke-dashoffset", num(s.dashoffset));
        }
        // Naming only the stroke puts it first, and the fill is then painted over it.
        if (p.paint_order == PaintOrder::StrokeAndFill) attr(out, "paint-order", "stroke");
    } else {
        attr(out, "stroke", "none");
    }
    attr(out, "shape-rendering", rendering(p.rendering));
    out += "/>";
}

void write_image(const ImageNode& img, std::string& out) {
    // The negated comparisons are also true for NaN, which a plain "width <= 0" would let through.
    // The finite tests then remove infinity.
    if (img.png.empty() || !(img.width > 0) || !(img.height > 0) || !std::isfinite(img.width) ||
        !std::isfinite(img.height) || !finite(img.transform)) {
        return;
    }
    out += "<image";
    write_id(out, img.id);
    attr(out, "width", num(img.width));
    attr(out, "height", num(img.height));
    // Stretches the picture to exactly width by height. The SVG default would keep its proportions
    // and leave part of the box empty.
    attr(out, "preserveAspectRatio", "none");
    if (!img.transform.is_identity()) attr(out, "transform", matrix_text(img.transform));
    // The base64 alphabet holds no character that needs escaping in an attribute, so this value
    // bypasses attr.
    out += " xlink:href=\"data:image/png;base64,";
    out += base64_encode(img.png);
    out += "\"/>";
}

void write_group(const GroupNode& g, std::string& out) {
    // A transform that is not finite drops the whole group with all its children.
    if (!finite(g.transform)) return;
    out += "<g";
    write_id(out, g.id);
    if (!g.transform.is_identity()) attr(out, "transform", matrix_text(g.transform));
    // An opacity that is not finite is ignored, and the group is drawn opaque rather than dropped.
    if (g.opacity != 1 && std::isfinite(g.opacity)) attr(out, "opacity", num(g.opacity));
    out += ">";
    for (const Node& child : g.children) write_node(child, out);
    out += "</g>";
}

}  // namespace

std::string matrix_text(const Transform& t) {
    return "matrix(" + num(t.a) + " " + num(t.b) + " " + num(t.c) + " " + num(t.d) + " " + num(t.e) + " " +
           num(t.f) + ")";
}

// Walks the verbs and takes points from one shared list as it goes: one for Move and Line, two for
// Quad, three for Cubic, none for Close. Move, Line, Close thus uses two points.
std::string path_data(const Path& path) {
    std::string d;
    const auto& pts = path.points();
    std::size_t k = 0;
    bool ok = true;
    auto point = [&] {
        // Verbs that ask for more points than the path holds make it invalid, just as a non-finite
        // coordinate does.
        if (k >= pts.size()) {
            ok = false;
            return;
        }
        const Point q = pts[k++];
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) ok = false;
        d += num(q.x);
        d += ' ';
        d += num(q.y);
        d += ' ';
    };
    for (Verb v : path.verbs()) {
        switch (v) {
            case Verb::Move: d += "M "; point(); break;
            case Verb::Line: d += "L "; point(); break;
            case Verb::Quad: d += "Q "; point(); point(); break;
            case Verb::Cubic: d += "C "; point(); point(); point(); break;
            case Verb::Close: d += "Z "; break;
        }
        // Gives up the whole path, not only the segment at fault, so callers see either complete
        // data or an empty string.
        if (!ok) return {};
    }
    // Each verb leaves a space behind it, and the last one is removed here.
    if (!d.empty()) d.pop_back();
    return d;
}

void write_node(const Node& node, std::string& out) {
    if (const auto* g = std::get_if<GroupNode>(&node.value)) {
        write_group(*g, out);
    } else if (const auto* p = std::get_if<PathNode>(&node.value)) {
        write_path(*p, out);
    } else if (const auto* img = std::get_if<ImageNode>(&node.value)) {
        write_image(*img, out);
    } else if (const auto* f = std::get_if<FragmentNode>(&node.value)) {
        // Glyph markup is drawn as its own document would be: nothing
        // inherited from the text it replaces.
        out += "<g fill=\"black\" fill-opacity=\"1\" fill-rule=\"nonzero\" stroke=\"none\" stroke-width=\"1\" "
               "stroke-opacity=\"1\" stroke-dasharray=\"none\" stroke-dashoffset=\"0\" stroke-linecap=\"butt\" "
               "stroke-linejoin=\"miter\" stroke-miterlimit=\"4\" color=\"black\" visibility=\"visible\" "
               "clip-rule=\"nonzero\" paint-order=\"normal\" font-size=\"16\">";
        // Inserted without escaping, so a fragment has to be well-formed markup by itself.
        out += f->markup;
        out += "</g>";
    }
}

}  // namespace vel::svg_render
