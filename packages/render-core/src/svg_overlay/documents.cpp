/*
 * Builds small SVG documents as strings: the boundary with its texts, the base dot, the two anchor
 * markers and the shadow of a label box. Float geometry goes through one number formatter, and
 * caller-supplied colours and text content are escaped before they enter the markup. svg_boundary
 * gets its path from boundary_path_d and its labels from boundary_text_element. svg_anchor_pin and
 * svg_anchor_house compute a transform and hand their shapes to marker_document, which adds shadow
 * and opacity. The functions keep no state of their own between calls.
 */
#include "svg_overlay/documents.h"

#include "svg_overlay/boundary_path.h"
#include "svg_overlay/marker_paths.h"
#include "common/svg_number_forms.h"
#include "svg_overlay/xml_escape.h"

namespace vel::svg_overlay {
namespace {

constexpr const char* kSvgNs = "http://www.w3.org/2000/svg";
constexpr const char* kXlinkNs = "http://www.w3.org/1999/xlink";

// Keeps NaN (the renderer decides what it means); clamps everything else.
float clamp01(float v) {
    if (v < 0.0f) return 0.0f;
    if (v > 1.0f) return 1.0f;
    return v;
}

std::string f(float v) { return fmt_f32(v); }

}  // namespace

// Empty content gives an empty string, so a caller that joins elements with separators has to skip
// it, as svg_boundary does.
std::string boundary_text_element(const BoundaryText& t) {
    if (t.content.empty()) return "";
    const std::string families = t.family.empty() ? "sans-serif" : css_family_attr(t.family);
    std::string rect;
    if (t.show_background && !t.bg_color.empty()) {
        // The width is an estimate of 0.64 of the font size per UTF-16 unit, with no font
        // measured. Six units at size 20 give a box 76.8 wide and 28 high; centred on (100, 50),
        // it starts at (61.6, 36). A single unit would come out narrower than the font size, hence
        // the minimum below.
        const float n = static_cast<float>(utf16_length(t.content));
        float w = n * t.font_size * 0.64f;
        if (w < t.font_size) w = t.font_size;
        const float h = t.font_size * 1.4f;
        rect = "<rect x=\"" + f(t.x - w * 0.5f) + "\" y=\"" + f(t.y - h * 0.5f) + "\" width=\"" + f(w) +
               "\" height=\"" + f(h) + "\" rx=\"" + f(t.bg_radius) + "\" fill=\"" + xml_escape(t.bg_color) +
               "\" fill-opacity=\"" + f(t.bg_opacity) + "\"/>";
    }
    std::string open, close;
    if (!(t.rotation == 0.0f)) {  // NaN rotates too
        // Rotating about the text's own anchor, not the origin, turns the box and the text
        // together and leaves their centre in place.
        open = "<g transform=\"rotate(" + f(t.rotation) + " " + f(t.x) + " " + f(t.y) + ")\">";
        close = "</g>";
    }
    return open + rect + "\n<text x=\"" + f(t.x) + "\" y=\"" + f(t.y) +
           "\" text-anchor=\"middle\" dominant-baseline=\"middle\" fill=\"" + xml_escape(t.color) +
           "\" font-size=\"" + f(t.font_size) + "\" font-family=\"" + families + "\" font-weight=\"600\">" +
           xml_escape(t.content) + "</text>" + close;
}

std::string svg_boundary(const BoundarySvgParams& p) {
    std::vector<PointD> pts;
    pts.reserve(p.points.size());
    for (const auto& [x, y] : p.points) pts.emplace_back(static_cast<double>(x), static_cast<double>(y));
    // One path string serves the mask, the fill and the stroke, so their edges coincide.
    const std::string d = boundary_path_d(pts, p.smooth);
    const std::string w = f(p.width), h = f(p.height);

    std::string outside;
    const std::string outside_color = xml_escape(p.outside_color);
    if (p.outside_opacity > 0 && !outside_color.empty()) {
        // White keeps and black removes: the tint covers the canvas except inside the boundary.
        outside = "<defs>\n"
                  "  <mask id=\"boundary-outside-mask\">\n"
                  "    <rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"white\"/>\n"
                  "    <path d=\"" + d + "\" fill=\"black\"/>\n"
                  "  </mask>\n"
                  "</defs>\n"
                  "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"" + outside_color +
                  "\" fill-opacity=\"" + f(p.outside_opacity) + "\" mask=\"url(#boundary-outside-mask)\"/>";
    }
    std::string fill;
    const std::string fill_color = xml_escape(p.fill_color);
    if (p.fill_opacity > 0 && !fill_color.empty())
        fill = "<path d=\"" + d + "\" fill=\"" + fill_color + "\" fill-opacity=\"" + f(p.fill_opacity) + "\"/>";
    std::string stroke;
    const std::string stroke_color = xml_escape(p.stroke_color);
    if (p.stroke_width > 0 && !stroke_color.empty())
        stroke = "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + stroke_color + "\" stroke-width=\"" +
                 f(p.stroke_width) + "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>";
    std::string texts;
    bool first = true;
    for (const auto& t : p.texts) {
        if (t.content.empty()) continue;
        if (!first) texts += "\n";
        texts += boundary_text_element(t);
        first = false;
    }
    // This is the paint order: the outside tint lies lowest, then fill, stroke and texts. An
    // absent layer leaves an empty line.
    return std::string("<svg xmlns=\"") + kSvgNs + "\" viewBox=\"0 0 " + w + " " + h + "\">\n" + outside + "\n" +
           fill + "\n" + stroke + "\n" + texts + "\n</svg>";
}

std::string svg_base_dot(fonts::PreviewEngine, uint32_t width, uint32_t height, const std::string& colour, float cx,
                         float cy, float u, float opacity, ShadowSpec shadow) {
    // A CSS box shadow blurs with a standard deviation of half its radius, in
    // WebKitGTK (measured 0.50-0.53) as in Blink.
    const float k = 0.5f;
    const float blur = (k * shadow.blur_factor) * u;
    const std::string W = fmt_u32(width), H = fmt_u32(height);
    const float shadow_cy = cy + u * shadow.dy_factor;
    // The coloured disc of radius 2u on the white one of 3.5u leaves a white ring 1.5u wide: at u
    // = 2 the radii are 7 and 4 and the ring is 3.
    const float outer = 3.5f * u;
    const float inner = u + u;
    // The filter region is the whole canvas; the SVG default, sized from the circle's bounding
    // box, could cut off a wide blur. The opacity sits on the group, so shadow and discs fade as
    // one picture instead of showing through each other.
    return std::string("<svg xmlns=\"") + kSvgNs + "\" viewBox=\"0 0 " + W + " " + H + "\">\n" +
           "  <defs>\n"
           "    <filter id=\"s\" filterUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" + W + "\" height=\"" + H +
           "\">\n"
           "      <feGaussianBlur stdDeviation=\"" + f(blur) + "\"/>\n"
           "    </filter>\n"
           "  </defs>\n"
           "  <g opacity=\"" + f(clamp01(opacity)) + "\">\n"
           "    <circle cx=\"" + f(cx) + "\" cy=\"" + f(shadow_cy) + "\" r=\"" + f(outer) +
           "\" fill=\"#000\" fill-opacity=\"" + f(shadow.opacity) + "\" filter=\"url(#s)\"/>\n"
           "    <circle cx=\"" + f(cx) + "\" cy=\"" + f(cy) + "\" r=\"" + f(outer) + "\" fill=\"#fff\"/>\n"
           "    <circle cx=\"" + f(cx) + "\" cy=\"" + f(cy) + "\" r=\"" + f(inner) + "\" fill=\"" + xml_escape(colour) +
           "\"/>\n"
           "  </g>\n"
           "</svg>";
}

namespace {

// inner goes in verbatim, so callers escape their colours first. A point p of the shape lands at
// (tx, ty) + s * p, since the scale applies before the translation. The shape is defined once and
// used twice: first as the shadow, moved down by 2u, then as itself on top.
std::string marker_document(uint32_t width, uint32_t height, float tx, float ty, float s,
                            const std::string& inner, float u, float opacity) {
    // The CSS drop-shadow filter's radius is its standard deviation, in WebKitGTK
    // (measured 0.99-1.07 per pixel of radius) as in Blink: 4 px at scale 1.
    const float k = 4.0f;
    const float blur = k * u;
    const float dy = u + u;
    const std::string W = fmt_u32(width), H = fmt_u32(height);
    // The colour matrix zeroes red, green and blue and multiplies alpha by 0.3, turning the
    // marker's colours into a faint black before the blur spreads it.
    return std::string("<svg xmlns=\"") + kSvgNs + "\" xmlns:xlink=\"" + kXlinkNs + "\" viewBox=\"0 0 " + W + " " +
           H + "\">\n" +
           "  <defs>\n"
           "    <g id=\"marker\" transform=\"translate(" + f(tx) + " " + f(ty) + ") scale(" + f(s) + ")\">\n"
           "      " + inner + "\n"
           "    </g>\n"
           "    <filter id=\"marker-shadow\" filterUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" + W +
           "\" height=\"" + H + "\">\n"
           "      <feColorMatrix type=\"matrix\" values=\"0 0 0 0 0  0 0 0 0 0  0 0 0 0 0  0 0 0 " + f(0.3f) +
           " 0\"/>\n"
           "      <feGaussianBlur stdDeviation=\"" + f(blur) + "\"/>\n"
           "    </filter>\n"
           "  </defs>\n"
           "  <g opacity=\"" + f(clamp01(opacity)) + "\">\n"
           "    <g transform=\"translate(0 " + f(dy) +
           ")\"><use xlink:href=\"#marker\" filter=\"url(#marker-shadow)\"/></g>\n"
           "    <use xlink:href=\"#marker\"/>\n"
           "  </g>\n"
           "</svg>";
}

}  // namespace

std::string svg_anchor_pin(fonts::PreviewEngine engine, uint32_t width, uint32_t height, const std::string& fill,
                           const std::string& dot, float x, float y, float u, float opacity) {
    const MarkerPath& pin = marker_paths().pin;
    const float vx = pin.view_box[0], vy = pin.view_box[1], vw = pin.view_box[2];
    const float s = (24.0f / vw) * u;
    // Puts the view box's left edge 12u left of x and its top 32u above y; subtracting vx * s
    // allows for a view box that does not start at 0. With a 24-wide box starting at 0, u = 2 and
    // (100, 200) give s = 2 and a translation of (76, 136).
    const float tx = (x + (-12.0f * u)) - vx * s;
    const float ty = (y + (-32.0f * u)) - vy * s;
    // The dot is in view-box units, so s scales it with the path: in the example above its centre
    // lands at 76 + 2 * 12 = 100, right on x.
    const std::string inner = "<path d=\"" + pin.d + "\" fill=\"" + xml_escape(fill) + "\"/>\n      " +
                              "<circle cx=\"12\" cy=\"12\" r=\"4\" fill=\"" + xml_escape(dot) +
                              "\" fill-opacity=\"0.9\"/>";
    return marker_document(width, height, tx, ty, s, inner, u, opacity);
}

std::string svg_anchor_house(fonts::PreviewEngine engine, uint32_t width, uint32_t height, const std::string& fill,
                             const std::string& stroke, float x, float y, float u, float opacity) {
    const MarkerPath& house = marker_paths().house;
    const float vx = house.view_box[0], vy = house.view_box[1], vw = house.view_box[2];
    // Makes the view box 28u wide, so the 14u shift below centres it on x; its top ends up 28u
    // above y. The stroke width of 1.5 is scaled by s as well.
    const float s = (28.0f / vw) * u;
    const float tx = (x + (-14.0f * u)) - vx * s;
    const float ty = (y - 28.0f * u) - vy * s;
    const std::string inner = "<path d=\"" + house.d + "\" fill=\"" + xml_escape(fill) + "\" stroke=\"" +
                              xml_escape(stroke) + "\" stroke-width=\"1.5\"/>";
    return marker_document(width, height, tx, ty, s, inner, u, opacity);
}

std::string svg_label_box_shadow(fonts::PreviewEngine, uint32_t width, uint32_t height, bool masked, float bx,
                                 float by, float bw, float bh, float radius, float u, float opacity) {
    // Half the 8 px box-shadow radius (see svg_base_dot).
    const float k = 4.0f;
    const float blur = k * u;
    const std::string W = fmt_u32(width), H = fmt_u32(height);
    // Leaves the tag open so that each use can finish it: the mask closes it at once, the shadow
    // first adds its opacity and filter.
    auto box_rect = [&](float y) {
        return "<rect x=\"" + f(bx) + "\" y=\"" + f(y) + "\" width=\"" + f(bw) + "\" height=\"" + f(bh) +
               "\" rx=\"" + f(radius) + "\" ry=\"" + f(radius) + "\" fill=\"#000\"";
    };
    const std::string shadow_rect = box_rect(by + (u + u));
    std::string mask_text, group_attr;
    // The mask hides the shadow within the box's own outline, so it cannot show through a
    // translucent box. Unmasked, both strings stay empty and the shadow is drawn in that area too.
    if (masked) {
        // 0 + by turns a negative zero into "0".
        mask_text = "<mask id=\"m\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" + W + "\" height=\"" + H +
                    "\">\n"
                    "      <rect width=\"" + W + "\" height=\"" + H + "\" fill=\"#fff\"/>\n"
                    "      " + box_rect(0.0f + by) + "/>\n"
                    "    </mask>";
        group_attr = " mask=\"url(#m)\"";
    }
    return std::string("<svg xmlns=\"") + kSvgNs + "\" viewBox=\"0 0 " + W + " " + H + "\">\n" +
           "  <defs>\n"
           "    <filter id=\"s\" filterUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" + W + "\" height=\"" + H +
           "\">\n"
           "      <feGaussianBlur stdDeviation=\"" + f(blur) + "\"/>\n"
           "    </filter>\n"
           "    " + mask_text + "\n"
           "  </defs>\n"
           "  <g" + group_attr + ">\n"
           "    " + shadow_rect + " fill-opacity=\"" + f(clamp01(opacity)) + "\" filter=\"url(#s)\"/>\n"
           "  </g>\n"
           "</svg>";
}

}  // namespace vel::svg_overlay
