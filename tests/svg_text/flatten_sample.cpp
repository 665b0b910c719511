// Writes the flattened glyphs of one line of text as a standalone SVG, for
// comparing our colour-glyph output with a browser's rendering of the font:
//   svg_flatten_sample FONT TEXT SIZE X BASELINE WIDTH HEIGHT OUT.svg
// Characters are mapped through the font's cmap and advanced by its advances;
// no shaping, which is all the comparison fonts need.
#include <hb.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "common/svg_number_forms.h"
#include "svg_text/flatten.h"

using namespace vel;
using namespace vel::svg_text;

namespace {

std::string num(float v) { return svg_overlay::fmt_f32(v); }

std::string matrix(const Transform& t) {
  return "matrix(" + num(t.a) + " " + num(t.b) + " " + num(t.c) + " " + num(t.d) + " " + num(t.e) + " " +
         num(t.f) + ")";
}

std::string path_data(const Path& p) {
  std::string d;
  // k runs over the points across all verbs: Move and Line take one, Quad two, Cubic three and
  // Close none, so verbs and points must agree in number.
  std::size_t k = 0;
  const auto& pts = p.points();
  auto pt = [&] {
    const Point q = pts[k++];
    return num(q.x) + " " + num(q.y) + " ";
  };
  for (Verb v : p.verbs()) {
    switch (v) {
      case Verb::Move: d += "M " + pt(); break;
      case Verb::Line: d += "L " + pt(); break;
      case Verb::Quad: d += "Q " + pt() + pt(); break;
      case Verb::Cubic: d += "C " + pt() + pt() + pt(); break;
      case Verb::Close: d += "Z "; break;
    }
  }
  return d;
}

// Three bytes become four characters of six bits each. A rest of one or two bytes is padded with
// zero bits and closed with two or one equals signs: the single byte 77 gives 19 and 16, hence
// TQ==.
std::string base64(const std::vector<std::uint8_t>& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as a sum because size minus two would wrap round for inputs shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
  }
  if (i + 1 == in.size()) {
    const unsigned v = in[i] << 16;
    out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    const unsigned v = in[i] << 16 | in[i + 1] << 8;
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
  }
  return out;
}

// Walks the tree depth first and appends markup in drawing order, so later children cover earlier
// ones. Groups recurse; the other kinds are leaves.
void write(const Node& n, std::string& out) {
  if (const auto* g = std::get_if<GroupNode>(&n.value)) {
    out += "<g";
    if (!g->transform.is_identity()) out += " transform=\"" + matrix(g->transform) + "\"";
    out += ">";
    for (const Node& c : g->children) write(c, out);
    out += "</g>";
  } else if (const auto* p = std::get_if<PathNode>(&n.value)) {
    out += "<path d=\"" + path_data(p->path) + "\"";
    // A fill of none has to be written out, because SVG fills a path black when the attribute is
    // absent.
    out += p->fill ? " fill=\"" + p->fill->paint.value + "\" fill-opacity=\"" + num(p->fill->paint.opacity) + "\""
                   : " fill=\"none\"";
    if (p->stroke)
      out += " stroke=\"" + p->stroke->paint.value + "\" stroke-width=\"" + num(p->stroke->width) + "\"";
    out += p->rendering == ShapeRendering::CrispEdges ? " shape-rendering=\"crispEdges\"" : "";
    out += "/>";
  } else if (const auto* img = std::get_if<ImageNode>(&n.value)) {
    out += "<image width=\"" + num(img->width) + "\" height=\"" + num(img->height) + "\"";
    if (!img->transform.is_identity()) out += " transform=\"" + matrix(img->transform) + "\"";
    // The PNG bytes travel inside the document, which keeps the output a single file.
    out += " href=\"data:image/png;base64," + base64(img->png) + "\"/>";
  } else if (const auto* f = std::get_if<FragmentNode>(&n.value)) {
    out += f->markup;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) {
    std::fprintf(stderr, "usage: %s FONT TEXT SIZE X BASELINE WIDTH HEIGHT OUT.svg\n", argv[0]);
    return 2;
  }
  FontDatabase db;
  auto ids = db.load_font_file(argv[1]);
  if (!ids || ids->empty()) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  const FaceId face_id = ids->at(0);
  // The face is parsed a second time from the database's bytes for its cmap and advances, while
  // the glyphs carry face_id so that flatten looks up the same font.
  auto face = fonts::FontFace::parse(db.face(face_id)->data, db.face(face_id)->index);
  if (!face) return 1;
  const float size = std::strtof(argv[3], nullptr);
  float x = std::strtof(argv[4], nullptr);
  const float baseline = std::strtof(argv[5], nullptr);

  Span span;
  span.fill = Fill{Paint{"#000000", 1}, FillRule::NonZero};
  span.font_size = size;
  const std::string text = argv[2];
  for (char c : text) {
    // Each byte counts as one code point. The cast keeps bytes above 127 from turning negative
    // where char is signed.
    auto gid = face->glyph_index(static_cast<unsigned char>(c));
    // An unmapped character draws nothing and does not move the pen.
    if (!gid) continue;
    PositionedGlyph g;
    g.font = face_id;
    g.id = *gid;
    g.font_size = size;
    g.units_per_em = face->units_per_em();
    g.cluster_transform = Transform::translate(x, baseline);
    span.positioned_glyphs.push_back(g);
    // The advance is in font units and is scaled to the size: 500 units of 1000 at size 100 move
    // the pen by 50.
    x += static_cast<float>(hb_font_get_glyph_h_advance(face->hb_font(), *gid)) * size /
         static_cast<float>(face->units_per_em());
  }
  TextElement element;
  element.id = "sample";
  element.layouted.push_back(std::move(span));
  FragmentIds frag("s");
  auto flat = flatten(element, db, frag);
  // An empty result means no glyph was placed, for instance because TEXT has no mapped character.
  if (!flat) {
    std::fprintf(stderr, "nothing drawn\n");
    return 1;
  }
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
                    std::string(argv[6]) + "\" height=\"" + argv[7] + "\" viewBox=\"0 0 " + argv[6] + " " + argv[7] +
                    "\"><rect width=\"100%\" height=\"100%\" fill=\"white\"/>";
  write(Node{flat->group}, svg);
  svg += "</svg>\n";
  std::ofstream(argv[8], std::ios::binary) << svg;
  return 0;
}
