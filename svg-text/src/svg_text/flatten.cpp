/*
 * Walks the laid-out spans in order and turns each positioned glyph into drawing nodes, trying
 * COLR, the SVG table, bitmaps and outlines in turn and taking the first that yields something.
 * Outlines gather in one builder per span and come out as a single path when an SVG or bitmap
 * glyph interrupts them or the span ends. Hidden spans leave boxes instead of nodes, and both feed
 * the bounds of the final group. The single-glyph functions parse their face on every call, while
 * flatten shares parsed faces through a cache that lives for that call.
 */
#include "svg_text/flatten.h"

#include <hb.h>

#include <atomic>
#include <map>
#include <tuple>

#include "font_db/font_face.h"
#include "svg_text/colr.h"
#include "svg_text/glyph_outline.h"
#include "svg_text/svg_glyph.h"

namespace vel::svg_text {

namespace {

std::optional<fonts::FontFace> parse_face(const FontDatabase& db, FaceId id) {
  const fonts::FaceInfo* info = db.face(id);
  if (!info) return std::nullopt;
  return fonts::FontFace::parse(info->data, info->index);
}

// Faces of one flatten call, parsed once per (face, weight, flag).
class FaceCache {
 public:
  explicit FaceCache(const FontDatabase& db) : db_(db) {}
  const fonts::FontFace* get(FaceId id, std::uint16_t weight, bool blink) {
    auto key = std::tuple{id.value, weight, blink};
    auto it = faces_.find(key);
    if (it == faces_.end()) {
      // A face that cannot be parsed is stored as an empty optional, so the attempt is not
      // repeated for each of its glyphs.
      auto face = parse_face(db_, id);
      if (face) set_weight(*face, weight, blink);
      it = faces_.emplace(key, std::move(face)).first;
    }
    // Map entries do not move when others are inserted, so the pointer stays valid as long as the
    // cache does.
    return it->second ? &*it->second : nullptr;
  }

 private:
  // Held by reference: the database must outlive the cache.
  const FontDatabase& db_;
  std::map<std::tuple<std::uint32_t, std::uint16_t, bool>, std::optional<fonts::FontFace>> faces_;
};

std::optional<GroupNode> colr_node(const fonts::FontFace& face, std::uint16_t glyph, const std::string& prefix) {
  auto painted = paint_colr_glyph(face, glyph, prefix);
  if (!painted) return std::nullopt;
  GroupNode g;
  g.children.push_back(Node{FragmentNode{std::move(painted->fragment)}});
  g.bounding_box = painted->bounds;
  // The span's stroke is not applied to a painted glyph, so the stroke box equals the fill box.
  g.stroke_bounding_box = painted->bounds;
  return g;
}

// The drawn extent of a document glyph is not known without rendering it; the
// glyph's outline (fonts with SVG glyphs normally keep one) or else its em box
// (advance by ascender to descender) stands in for it. Document space is y down.
std::optional<Rect> svg_glyph_box(const fonts::FontFace& face, std::uint16_t glyph) {
  if (auto outline = read_glyph_outline(face, glyph))
    if (auto path = outline_to_path(*outline))
      if (auto flipped = path->transformed(Transform::scale(1, -1))) return flipped->tight_bounds();
  const float advance = static_cast<float>(hb_font_get_glyph_h_advance(face.hb_font(), glyph));
  const float em = static_cast<float>(face.units_per_em());
  // A box needs a positive width, so a glyph without advance takes a full em.
  const float width = advance > 0 ? advance : em;
  // With an ascender of 800 and a descender of -200, top is -800 and bottom 200, a box 1000 high.
  // Metrics that give no height fall through to one em above the baseline.
  const float top = -static_cast<float>(face.ascender()), bottom = -static_cast<float>(face.descender());
  if (bottom > top) return Rect::from_ltrb(0, top, width, bottom);
  return Rect::from_ltrb(0, -em, width, 0);
}

std::optional<GroupNode> svg_node(const fonts::FontFace& face, std::uint16_t glyph, const std::string& prefix) {
  auto doc = svg_glyph_document(face, glyph);
  if (!doc) return std::nullopt;
  auto markup = inline_glyph_document(*doc, glyph, prefix);
  if (!markup) return std::nullopt;
  GroupNode g;
  g.children.push_back(Node{FragmentNode{std::move(*markup)}});
  g.bounding_box = svg_glyph_box(face, glyph);
  g.stroke_bounding_box = g.bounding_box;
  return g;
}

std::optional<Path> outline_path(const FontDatabase& db, FaceId id, const fonts::FontFace& face,
                                 std::uint16_t weight, std::uint16_t glyph) {
  std::optional<Path> path;
  if (auto outline = read_glyph_outline(face, glyph)) path = outline_to_path(*outline);
  // A glyph without an outline in a face that does have outline tables, such as a space, ends
  // here; the fallback is asked only when the whole face lacks them.
  if (path || has_outline_tables(face)) return path;
  // A face without outline tables (a bitmap-only system face): the host may
  // know how to outline it.
  if (const fonts::OutlineFallbackFn* fallback = outline_fallback(); fallback && *fallback)
    if (auto outline = (*fallback)(db, id, weight, glyph)) return outline_to_path(*outline);
  return std::nullopt;
}

struct Boxes {
  std::optional<Rect> fill, stroke;
};

// An absent box stays absent, so a path without area gets no stroke box either.
std::optional<Rect> grow(const std::optional<Rect>& r, float by) {
  if (!r) return std::nullopt;
  return Rect::from_ltrb(r->x - by, r->y - by, r->right() + by, r->bottom() + by);
}

std::optional<Rect> map_box(const std::optional<Rect>& r, const Transform& t) {
  if (!r) return std::nullopt;
  return r->mapped(t);
}

// Boxes of a node in its parent's space.
Boxes boxes_of(const Node& n) {
  if (const auto* p = std::get_if<PathNode>(&n.value)) {
    Boxes b;
    b.fill = p->path.tight_bounds();
    // Half the stroke lies outside the outline: a width of 2 grows the box by 1 on each side.
    b.stroke = p->stroke ? grow(b.fill, p->stroke->width / 2) : b.fill;
    return b;
  }
  // A group stores its boxes in its own space, before its transform, so they are mapped here to
  // reach the parent's space.
  if (const auto* g = std::get_if<GroupNode>(&n.value))
    return {map_box(g->bounding_box, g->transform), map_box(g->stroke_bounding_box, g->transform)};
  if (const auto* img = std::get_if<ImageNode>(&n.value)) {
    auto r = map_box(Rect::from_xywh(0, 0, img->width, img->height), img->transform);
    return {r, r};
  }
  // Markup fragments have no box of their own. A group that holds one gets its boxes assigned
  // directly, as in colr_node and svg_node; calling set_boxes on it would clear them.
  return {};
}

// Call this once the children are complete, since the boxes are not updated later. The extra boxes
// belong to nodes that were left out of the group but still take up room; with nothing to add up,
// both boxes become empty.
void set_boxes(GroupNode& g, const std::vector<Boxes>& extra = {}) {
  BoundsAccumulator fill, stroke;
  auto add = [&](const Boxes& b) {
    if (b.fill) fill.add(*b.fill);
    if (b.stroke) stroke.add(*b.stroke);
  };
  for (const Node& c : g.children) add(boxes_of(c));
  for (const Boxes& b : extra) add(b);
  g.bounding_box = fill.rect();
  g.stroke_bounding_box = stroke.rect();
}

// Collects a span's nodes; a hidden span draws nothing but still takes up room.
struct Output {
  std::vector<Node>& nodes;
  std::vector<Boxes>& hidden;
  bool visible;
  void add(Node n) {
    if (visible) nodes.push_back(std::move(n));
    else hidden.push_back(boxes_of(n));
  }
};

void push_outline_paths(const Span& span, PathBuilder& builder, Output& out, ShapeRendering rendering) {
  // Finishing also resets the builder, so it can go on collecting the glyphs that follow, and a
  // call with nothing collected adds no node.
  auto path = builder.finish();
  if (!path) return;
  PathNode node;
  node.path = std::move(*path);
  node.fill = span.fill;
  node.stroke = span.stroke;
  node.paint_order = span.paint_order;
  node.rendering = rendering;
  out.add(Node{std::move(node)});
}

void add_decoration(const std::optional<PathNode>& line, Output& out, ShapeRendering rendering) {
  if (!line) return;
  PathNode copy = *line;
  copy.rendering = rendering;
  out.add(Node{std::move(copy)});
}

// The inner group keeps its boxes in glyph units and the outer one carries the placement. The
// outer boxes are measured before t, which is applied when a parent asks for them through
// boxes_of.
GroupNode wrap(GroupNode inner, const Transform& t) {
  GroupNode outer;
  outer.transform = t;
  outer.children.push_back(Node{std::move(inner)});
  set_boxes(outer);
  return outer;
}

// Each fetch_add hands out a different number, even when several threads flatten at once.
std::atomic<std::uint64_t> global_prefix{1};

}  // namespace

Transform outline_transform(const PositionedGlyph& g) {
  // The division needs a non-zero units_per_em, which flatten checks before it places a glyph. At
  // font size 16 and 1000 units per em, s is 0.016, so with the other transforms at identity the
  // outline point (500, 700) lands on (8, -11.2).
  const float s = g.font_size / static_cast<float>(g.units_per_em);
  return g.glyph_transform.then(Transform::scale(s, s))
      .then(Transform::scale(1, -1))
      .then(g.cluster_transform)
      .then(g.span_transform);
}

Transform svg_transform(const PositionedGlyph& g) {
  const float s = g.font_size / static_cast<float>(g.units_per_em);
  return g.glyph_transform.then(Transform::scale(s, s)).then(g.cluster_transform).then(g.span_transform);
}

Transform cbdt_transform(const PositionedGlyph& g, const BitmapGlyph& b) {
  const float f = g.font_size / static_cast<float>(b.pixels_per_em);
  const float x = b.x, y = b.y, h = static_cast<float>(b.height);
  // With 100 pixels per em, font size 20, height 100 and y of -20, the image's top edge moves to
  // -80 pixels and its bottom to 20, which scale by 0.2 to -16 and 4. Because glyph_transform
  // follows the scale here, an offset in it is not shrunk, unlike in outline_transform.
  return Transform::translate(x, -h - y)
      .then(Transform::scale(f, f))
      .then(g.glyph_transform)
      .then(g.cluster_transform)
      .then(g.span_transform);
}

std::optional<GroupNode> colr_glyph_node(const FontDatabase& db, FaceId face, std::uint16_t weight,
                                         bool blink_metrics, std::uint16_t glyph, const std::string& id_prefix) {
  auto f = parse_face(db, face);
  if (!f) return std::nullopt;
  set_weight(*f, weight, blink_metrics);
  return colr_node(*f, glyph, id_prefix);
}

std::optional<GroupNode> svg_glyph_node(const FontDatabase& db, FaceId face, std::uint16_t glyph,
                                        const std::string& id_prefix) {
  auto f = parse_face(db, face);
  if (!f) return std::nullopt;
  return svg_node(*f, glyph, id_prefix);
}

std::optional<BitmapGlyph> bitmap_glyph(const FontDatabase& db, FaceId face, std::uint16_t glyph) {
  auto f = parse_face(db, face);
  if (!f) return std::nullopt;
  return read_bitmap_glyph(*f, glyph);
}

std::optional<Path> outline_glyph(const FontDatabase& db, FaceId face, std::uint16_t weight, bool blink_metrics,
                                  std::uint16_t glyph) {
  auto f = parse_face(db, face);
  if (!f) return std::nullopt;
  set_weight(*f, weight, blink_metrics);
  return outline_path(db, face, *f, weight, glyph);
}

std::optional<Flattened> flatten(const TextElement& text, const FontDatabase& db) {
  // The first call gets the base "vtg1-", so its first glyph prefix is "vtg1-1-".
  FragmentIds ids("vtg" + std::to_string(global_prefix.fetch_add(1)) + "-");
  return flatten(text, db, ids);
}

std::optional<Flattened> flatten(const TextElement& text, const FontDatabase& db, FragmentIds& ids) {
  const ShapeRendering rendering = text.rendering == TextRendering::OptimizeSpeed
                                       ? ShapeRendering::CrispEdges
                                       : ShapeRendering::GeometricPrecision;
  FaceCache faces(db);
  std::vector<Node> nodes;
  std::vector<Boxes> hidden;

  for (const Span& span : text.layouted) {
    Output out{nodes, hidden, span.visible};
    // Nodes are drawn in the order they are added: these two lines go below the glyphs, and
    // line_through is added last to lie on top.
    add_decoration(span.overline, out, rendering);
    add_decoration(span.underline, out, rendering);
    // One builder per span, because fill, stroke and paint order belong to the span and apply to
    // the whole path.
    PathBuilder builder;
    for (const PositionedGlyph& g : span.positioned_glyphs) {
      // The placement transforms divide by this value.
      if (g.units_per_em == 0) continue;
      // Colour and outline sources read the face at the weight it was shaped at.
      const fonts::FontFace* face = faces.get(g.font, g.weight, g.blink_metrics);
      if (!face) continue;
      if (face->sfnt().has_table(fonts::make_tag('C', 'O', 'L', 'R'))) {
        // Having the table does not mean that this glyph has colour layers; without them the next
        // source is tried. The prefix is used up either way, so numbers may be skipped but are not
        // handed out twice.
        if (auto painted = colr_node(*face, g.id, ids.next())) {
          // The outline path collected so far is not flushed: it is drawn
          // later, above this glyph.
          out.add(Node{wrap(std::move(*painted), outline_transform(g))});
          continue;
        }
      }
      if (face->sfnt().has_table(fonts::make_tag('S', 'V', 'G', ' '))) {
        if (auto doc = svg_node(*face, g.id, ids.next())) {
          // Flushed first, so that the outlines of earlier glyphs stay below this one.
          push_outline_paths(span, builder, out, rendering);
          out.add(Node{wrap(std::move(*doc), svg_transform(g))});
          continue;
        }
      }
      if (auto bitmap = read_bitmap_glyph(*face, g.id)) {
        push_outline_paths(span, builder, out, rendering);
        const Transform t =
            bitmap->from_sbix
                ? g.sbix_transform(bitmap->x, bitmap->y, bitmap->x_min.value_or(0), bitmap->y_min.value_or(0),
                                   bitmap->pixels_per_em, static_cast<float>(bitmap->height))
                : cbdt_transform(g, *bitmap);
        ImageNode image;
        image.width = static_cast<float>(bitmap->width);
        image.height = static_cast<float>(bitmap->height);
        image.png = std::move(bitmap->png);
        GroupNode group;
        group.transform = t;
        group.children.push_back(Node{std::move(image)});
        set_boxes(group);
        out.add(Node{std::move(group)});
        continue;
      }
      // A glyph with no outline, or one whose placed points are not all finite, adds nothing to
      // the path.
      if (auto path = outline_path(db, g.font, *face, g.weight, g.id))
        if (auto placed = path->transformed(outline_transform(g))) builder.push_path(*placed);
    }
    push_outline_paths(span, builder, out, rendering);
    add_decoration(span.line_through, out, rendering);
  }

  Flattened result;
  result.group.id = text.id;
  result.group.children = std::move(nodes);
  // The hidden boxes count here, so an element whose spans are all hidden can still return a group
  // that has bounds but no children.
  set_boxes(result.group, hidden);
  if (!result.group.stroke_bounding_box) return std::nullopt;
  result.stroke_bounding_box = *result.group.stroke_bounding_box;
  return result;
}

}  // namespace vel::svg_text
