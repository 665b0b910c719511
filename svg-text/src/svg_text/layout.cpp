/*
 * Lays out an SVG text element chunk by chunk and returns its spans with one bounding box for them
 * all. layout_text gets a chunk's clusters, adjusts them for vertical writing, letter spacing,
 * word spacing and text length, places them on a line or a path, and then builds the output spans
 * with their decorations and glyphs. The order matters, because the spacing steps set the advances
 * that anchoring and placement add up. The pen position and the character count carry over from
 * one chunk to the next.
 */
#include "svg_text/layout.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "svg_text/constants.h"
#include "svg_text/log.h"
#include "svg_text/text_clusters.h"

namespace vel::svg_text {

namespace {

// Scripts whose letters join, so spacing them apart would break the words.
bool is_cursive(char32_t c) {
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &err);
  if (U_FAILURE(err)) return false;
  switch (script) {
    case USCRIPT_ARABIC:
    case USCRIPT_BENGALI:
    case USCRIPT_DEVANAGARI:
    case USCRIPT_GURMUKHI:
    case USCRIPT_MANDAIC:
    case USCRIPT_MANICHAEAN:
    case USCRIPT_MODI:
    case USCRIPT_MONGOLIAN:
    case USCRIPT_NKO:
    case USCRIPT_OGHAM:
    case USCRIPT_PHAGS_PA:
    case USCRIPT_PSALTER_PAHLAVI:
    case USCRIPT_SHARADA:
    case USCRIPT_SYLOTI_NAGRI:
    case USCRIPT_SYRIAC:
    case USCRIPT_TIRHUTA:
      return true;
    default:
      return false;
  }
}

bool is_upright(char32_t c) {
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_VERTICAL_ORIENTATION) == U_VO_UPRIGHT;
}

bool is_word_separator(char32_t c) {
  switch (c) {
    case 0x0020:
    case 0x00A0:
    case 0x1361:
    case 0x10100:
    case 0x10101:
    case 0x1039F:
    case 0x1091F:
      return true;
    default:
      return false;
  }
}

bool contains(const TextSpan& span, std::size_t byte) { return span.start <= byte && byte < span.end; }

const TextSpan* span_at(const TextChunk& chunk, std::size_t byte) {
  for (const TextSpan& s : chunk.spans) {
    if (contains(s, byte)) return &s;
  }
  return nullptr;
}

// Number of characters before each byte position of UTF-8 text.
class CharCounter {
 public:
  // Fills one entry per byte plus one for the end. The bytes C3 A9 21 (two characters) give 0, 1,
  // 1, 2: a continuation byte already counts the character it belongs to, while a lead byte does
  // not.
  explicit CharCounter(std::string_view text) : before_(text.size() + 1, 0) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      before_[i] = n;
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
    }
    before_[text.size()] = n;
  }
  std::size_t before(std::size_t byte) const { return before_[std::min(byte, before_.size() - 1)]; }
  std::size_t total() const { return before_.back(); }

 private:
  std::vector<std::size_t> before_;
};

std::optional<float> entry(const std::vector<float>& list, std::size_t i) {
  if (i < list.size()) return list[i];
  return std::nullopt;
}

// Adds up the final advances, so it must run after spacing and text length are applied. Advances
// of 10 and 20 give -15 for Middle and -30 for End.
float anchor_shift(TextAnchor anchor, const std::vector<GlyphCluster>& clusters) {
  float length = 0;
  for (const GlyphCluster& c : clusters) length += c.advance;
  switch (anchor) {
    case TextAnchor::Start:
      return 0;
    case TextAnchor::Middle:
      return -length / 2;
    case TextAnchor::End:
      return -length;
  }
  return 0;
}

struct ScaledMetrics {
  float scale, ascent, descent, height, x_height;
};

ScaledMetrics scaled(const ResolvedFont& font, float size) {
  const float s = font.scale(size);
  const float ascent = static_cast<float>(font.ascent) * s;
  const float descent = static_cast<float>(font.descent) * s;
  return {s, ascent, descent, ascent - descent, static_cast<float>(font.x_height) * s};
}

// How far the span's glyphs move down from the chunk's baseline.
float baseline_shift(const TextSpan& span, const ResolvedFont& font, WritingMode mode) {
  const ScaledMetrics m = scaled(font, span.font_size);
  float b = 0;
  // b grows upwards while the result grows downwards, hence the minus sign on return: a Length of
  // 3 gives -3. Nested shifts add up; font offsets are scaled, but a Length is taken as it is.
  for (auto it = span.baseline_shift.rbegin(); it != span.baseline_shift.rend(); ++it) {
    switch (it->kind) {
      case BaselineShift::Kind::Baseline:
        break;
      case BaselineShift::Kind::Subscript:
        b -= static_cast<float>(font.subscript_offset) * m.scale;
        break;
      case BaselineShift::Kind::Superscript:
        b += static_cast<float>(font.superscript_offset) * m.scale;
        break;
      case BaselineShift::Kind::Length:
        b += it->length;
        break;
    }
  }
  // In a column only the shift counts. apply_vertical has already centred the clusters on the
  // axis, so the baseline keywords are passed over.
  if (mode == WritingMode::TopToBottom) return -b;

  float a = 0;
  if (span.alignment_baseline == AlignmentBaseline::Auto || span.alignment_baseline == AlignmentBaseline::Baseline) {
    switch (span.dominant_baseline) {
      case DominantBaseline::TextBeforeEdge:
        a = m.ascent;
        break;
      case DominantBaseline::Middle:
        a = m.x_height * 0.5f;
        break;
      case DominantBaseline::Central:
        // Ascent 16 and descent -4 give 16 - 10 = 6, which moves a box from -16..4 to -10..10,
        // centred on the line.
        a = m.ascent - m.height * 0.5f;
        break;
      case DominantBaseline::TextAfterEdge:
      case DominantBaseline::Ideographic:
        a = m.descent;
        break;
      case DominantBaseline::Hanging:
        a = m.ascent * 0.8f;
        break;
      case DominantBaseline::Mathematical:
        a = m.ascent * 0.5f;
        break;
      case DominantBaseline::Auto:
      case DominantBaseline::UseScript:
      case DominantBaseline::NoChange:
      case DominantBaseline::ResetSize:
      case DominantBaseline::Alphabetic:
        a = 0;
        break;
    }
  } else {
    switch (span.alignment_baseline) {
      case AlignmentBaseline::BeforeEdge:
      case AlignmentBaseline::TextBeforeEdge:
        a = m.ascent;
        break;
      case AlignmentBaseline::Middle:
        a = m.x_height * 0.5f;
        break;
      case AlignmentBaseline::Central:
        a = m.ascent - m.height * 0.5f;
        break;
      case AlignmentBaseline::AfterEdge:
      case AlignmentBaseline::TextAfterEdge:
      case AlignmentBaseline::Ideographic:
        a = m.descent;
        break;
      case AlignmentBaseline::Hanging:
        a = m.ascent * 0.8f;
        break;
      case AlignmentBaseline::Mathematical:
        a = m.ascent * 0.5f;
        break;
      case AlignmentBaseline::Auto:
      case AlignmentBaseline::Baseline:
      case AlignmentBaseline::Alphabetic:
        a = 0;
        break;
    }
  }
  return a - b;
}

// Upright characters turn to stand in the column; the others keep lying on
// their side and are centred on the column's axis.
void apply_vertical(std::vector<GlyphCluster>& clusters) {
  for (GlyphCluster& c : clusters) {
    const float mid = (c.ascent + c.descent) / 2;
    if (is_upright(c.codepoint)) {
      // The cluster's centre lies at (width / 2, -mid) because y points down. The turn by -90
      // degrees there cancels the 90-degree turn that layout_text gives a column off a path, and
      // the centre then moves onto the axis at y = 0. This goes in path_transform, which
      // assemble_span applies to the glyphs but not to boxes or decorations.
      c.path_transform = Transform::rotate_about(-90, c.width / 2, -mid).then(Transform::translate(0, mid));
      c.ascent = c.width / 2;
      c.descent = -c.width / 2;
    } else {
      c.transform = Transform::translate(0, mid).then(c.transform);
    }
  }
}

void apply_letter_spacing(const TextChunk& chunk, std::vector<GlyphCluster>& clusters) {
  // Leaving early is not just a shortcut: the loop below empties clusters without a positive
  // advance, and text with no letter spacing must keep them.
  if (std::all_of(chunk.spans.begin(), chunk.spans.end(),
                  [](const TextSpan& s) { return near_zero(s.letter_spacing); })) {
    return;
  }
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    GlyphCluster& c = clusters[i];
    if (is_cursive(c.codepoint)) continue;
    const TextSpan* span = span_at(chunk, c.byte_index);
    if (!span) continue;
    // The chunk's last cluster gets no trailing space, which would otherwise count towards the
    // anchored length.
    if (i + 1 != clusters.size()) c.advance += span->letter_spacing;
    // Negative spacing can use up an advance: 5 with -6 gives -1, and the cluster is emptied. The
    // negated test catches NaN too. The cluster itself stays in the list.
    if (!(c.advance > 0 && std::isfinite(c.advance))) {
      c.width = 0;
      c.advance = 0;
      c.glyphs.clear();
    }
  }
}

void apply_word_spacing(const TextChunk& chunk, std::vector<GlyphCluster>& clusters) {
  if (std::all_of(chunk.spans.begin(), chunk.spans.end(),
                  [](const TextSpan& s) { return near_zero(s.word_spacing); })) {
    return;
  }
  for (GlyphCluster& c : clusters) {
    if (!is_word_separator(c.codepoint)) continue;
    // Comes on top of letter spacing and changes the advance only; apply_text_length still
    // measures the unchanged width.
    if (const TextSpan* span = span_at(chunk, c.byte_index)) c.advance += span->word_spacing;
  }
}

void apply_text_length(const TextChunk& chunk, std::vector<GlyphCluster>& clusters, bool path_flow) {
  for (const TextSpan& span : chunk.spans) {
    if (!span.text_length) continue;
    // The first cluster of every byte index inside the span.
    std::vector<std::size_t> indexes;
    std::unordered_set<std::size_t> seen;
    for (std::size_t i = 0; i < clusters.size(); ++i) {
      const std::size_t byte = clusters[i].byte_index;
      if (contains(span, byte) && seen.insert(byte).second) indexes.push_back(i);
    }
    if (indexes.empty()) continue;
    std::sort(indexes.begin(), indexes.end());
    float width = 0;
    for (std::size_t i : indexes) width += clusters[i].width;
    const float target = *span.text_length;
    if (span.length_adjust == LengthAdjust::Spacing) {
      const float n = static_cast<float>(indexes.size());
      // Spreads the difference over the gaps between clusters: three widths of 10 and a target of
      // 50 give (50 - 30) / 2 = 10, so they start at 0, 20 and 40 and the last one's width ends at
      // 50. A single cluster has no gap, and 0 avoids dividing by zero.
      const float f = indexes.size() > 1 ? (target - width) / (n - 1) : 0;
      // Sets the advance anew from the width, replacing letter and word spacing added earlier.
      for (std::size_t i : indexes) clusters[i].advance = clusters[i].width + f;
    } else {
      const float f = target / width;
      // A zero natural width gives no usable factor; leave the span alone.
      if (!(f >= 0.001f) || !std::isfinite(f)) continue;
      for (std::size_t i : indexes) {
        GlyphCluster& c = clusters[i];
        c.transform = Transform::scale(f, 1).then(c.transform);
        // On a path the pen is walked along the curve outside this transform, so advance and width
        // have to grow with the glyphs. On a straight line place_linear puts the pen inside the
        // scale, and growing them here would stretch the positions twice.
        if (path_flow) {
          c.advance *= f;
          c.width *= f;
        }
      }
    }
  }
}

struct PlaceContext {
  const TextElement& element;
  const TextChunk& chunk;
  const CharCounter& chars;
  std::size_t char_offset;
  const FontCache& cache;

  // dx, dy and rotate are indexed by character across the whole element, so the characters of
  // earlier chunks are added: offset 5 and two characters before the cluster give 7.
  std::size_t char_index(const GlyphCluster& c) const { return char_offset + chars.before(c.byte_index); }
  bool vertical() const { return element.writing_mode == WritingMode::TopToBottom; }
};

Point place_linear(const PlaceContext& ctx, std::vector<GlyphCluster>& clusters) {
  float x = anchor_shift(ctx.chunk.anchor, clusters);
  float y = 0;
  for (GlyphCluster& c : clusters) {
    const std::size_t cp = ctx.char_index(c);
    auto dx = entry(ctx.element.dx, cp);
    auto dy = entry(ctx.element.dy, cp);
    if (dx && dy) {
      // The column is later turned by 90 degrees, which maps (x, y) to (-y, x). A user-space move
      // (dx, dy) must therefore be stored as (dy, -dx).
      if (ctx.vertical()) {
        y -= *dx;
        x += *dy;
      } else {
        x += *dx;
        y += *dy;
      }
      c.has_relative_shift = !near_zero(*dx) || !near_zero(*dy);
    }
    // The pen offset acts before the old transform, so a text-length factor stretches the position
    // as well: pen 20 with factor 1.5 lands at 30.
    c.transform = Transform::translate(x, y).then(c.transform);
    if (auto r = entry(ctx.element.rotate, cp); r && !near_zero(*r)) {
      // The rotation acts before the offset, so the character turns about its own origin rather
      // than the chunk's.
      c.transform = Transform::rotate(*r).then(c.transform);
      c.has_relative_shift = true;
    }
    x += c.advance;
  }
  return {x, y};
}

struct PathNormal {
  float x, y, angle;
};

Point place_on_path(const PlaceContext& ctx, const TextPath& text_path, std::vector<GlyphCluster>& clusters) {
  // On a path the chunk's x, or its y in a column, is a distance along the curve, not a position.
  const std::optional<float> along = ctx.vertical() ? ctx.chunk.y : ctx.chunk.x;
  const float start = along.value_or(0) + text_path.start_offset + anchor_shift(ctx.chunk.anchor, clusters);

  std::vector<float> offsets;
  offsets.reserve(clusters.size());
  float acc = start;
  for (const GlyphCluster& c : clusters) {
    acc += entry(ctx.element.dx, ctx.char_index(c)).value_or(0);
    // Each cluster is located by its middle: from 0, with width 10 and advance 12, two equal
    // clusters sit at 5 and 17. A dx moves this and all later clusters along the path.
    offsets.push_back(acc + c.width / 2);
    acc += c.advance;
  }

  const double accuracy = arc_length_accuracy(ctx.element.abs_transform);
  const std::vector<CubicBezier> segments = text_path.path.segments_as_cubics();
  // ends[k]: the length walked up to the end of segment k.
  std::vector<double> ends;
  ends.reserve(segments.size());
  double walked = 0;
  for (const CubicBezier& seg : segments) {
    walked += seg.arc_length(accuracy);
    ends.push_back(walked);
  }

  std::vector<std::optional<PathNormal>> normals(clusters.size());
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    const double o = offsets[i];
    // A middle before the start or past the end of the path leaves the normal empty. The negated
    // tests also catch NaN, and checking for no segments first keeps ends.back() off an empty
    // vector.
    if (!(o >= 0) || segments.empty() || !(o <= ends.back())) continue;
    // With ends 10 and 25, an offset of 12 picks segment 1 and lies 2 units into it; an offset of
    // exactly 10 still belongs to segment 0.
    const std::size_t k =
        static_cast<std::size_t>(std::lower_bound(ends.begin(), ends.end(), o) - ends.begin());
    const double from = k == 0 ? 0.0 : ends[k - 1];
    const CubicBezier& seg = segments[k];
    const double t = std::clamp(seg.t_at_length(o - from, accuracy), 0.0, 1.0);
    const Point p = seg.point_at(t);
    const Point d = seg.derivative_at(t);
    // Travel to the right (1, 0) gives 90 - 90 = 0, and travel down (0, 1) gives 180 - 90 = 90,
    // which fits y pointing down.
    const double angle = std::atan2(static_cast<double>(d.x), -static_cast<double>(d.y)) * 180.0 / kPi - 90.0;
    normals[i] = PathNormal{p.x, p.y, static_cast<float>(angle)};
  }

  Point end{0, 0};
  float dy_acc = 0;
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    GlyphCluster& c = clusters[i];
    if (!normals[i]) {
      // Clusters that miss the path stay in the list, but assemble_span takes neither glyphs nor
      // boxes from them.
      c.visible = false;
      continue;
    }
    const PathNormal& n = *normals[i];
    const std::size_t cp = ctx.char_index(c);
    // Starts a new decoration run at this cluster, so the line is cut into pieces that follow the
    // curve.
    c.has_relative_shift = true;
    // Turns the cluster about the middle of its baseline, then moves that middle onto the path
    // point.
    Transform t = Transform::rotate_about(n.angle, c.width / 2, 0).then(Transform::translate(n.x - c.width / 2, n.y));
    dy_acc += entry(ctx.element.dy, cp).value_or(0);
    float shift = 0;
    if (const TextSpan* span = span_at(ctx.chunk, c.byte_index)) {
      // assemble_span leaves the baseline shift out for path text, so it is added here, cluster by
      // cluster.
      if (auto font = ctx.cache.find(span->font)) shift = baseline_shift(*span, *font, ctx.element.writing_mode);
    }
    // Applied before the turn, so the shift goes across the path instead of straight down.
    if (!near_zero(dy_acc) || !near_zero(shift)) t = Transform::translate(0, dy_acc + shift).then(t);
    if (auto r = entry(ctx.element.rotate, cp); r && !near_zero(*r)) t = Transform::rotate(*r).then(t);
    // A text-length scale in the old transform stays innermost.
    c.transform = c.transform.then(t);
    end = {n.x + c.advance, n.y};
  }
  return end;
}

// Maps the corners one by one, so a turned or sheared rectangle keeps its true shape instead of
// becoming an upright box.
void push_quad(PathBuilder& pb, const Rect& r, const Transform& t) {
  const Point p0 = t.apply({r.x, r.y});
  const Point p1 = t.apply({r.right(), r.y});
  const Point p2 = t.apply({r.right(), r.bottom()});
  const Point p3 = t.apply({r.x, r.bottom()});
  pb.move_to(p0.x, p0.y);
  pb.line_to(p1.x, p1.y);
  pb.line_to(p2.x, p2.y);
  pb.line_to(p3.x, p3.y);
  pb.close();
}

// The runs of the span's clusters that one decoration rectangle each covers;
// a cluster moved on its own starts a new run.
std::vector<DecorationSpan> decoration_spans(const TextSpan& span, const std::vector<GlyphCluster>& clusters) {
  std::vector<DecorationSpan> out;
  std::optional<DecorationSpan> run;
  for (const GlyphCluster& c : clusters) {
    if (!contains(span, c.byte_index)) {
      if (run) out.push_back(*run);
      run.reset();
      continue;
    }
    if (run && !c.has_relative_shift) {
      // Advances 10, 10 and then a shifted 10 give runs of widths 20 and 10. A run keeps the
      // transform of its first cluster.
      run->width += c.advance;
      continue;
    }
    if (run) out.push_back(*run);
    run = DecorationSpan{c.advance, c.transform};
  }
  if (run) out.push_back(*run);
  return out;
}

struct ChunkPlacement {
  Point start;
  Transform chunk_transform;
  bool path_flow;
};

std::optional<Span> assemble_span(const TextElement& element, const TextSpan& span, const ResolvedFont& font,
                                  const std::vector<GlyphCluster>& clusters, const ChunkPlacement& placed,
                                  BoundsAccumulator& box) {
  const bool vertical = element.writing_mode == WritingMode::TopToBottom;
  const ScaledMetrics m = scaled(font, span.font_size);
  const std::vector<DecorationSpan> runs = decoration_spans(span, clusters);

  // From the inside out: baseline shift, chunk start, then the column's turn about that start.
  Transform span_ts = Transform::translate(placed.start.x, placed.start.y).then(placed.chunk_transform);
  if (!placed.path_flow) {
    span_ts = Transform::translate(0, baseline_shift(span, font, element.writing_mode)).then(span_ts);
  }

  // Horizontal lines under WebKit follow WebKitGTK's SVG text painter, which
  // ignores the post and OS/2 values: the line is size / 20 thick, and its
  // top lies 1.5 thicknesses below the baseline (underline), one thickness
  // below the ascent line (overline), or 5/8 of the ascent below that line
  // (line-through), the ascent rounded to a whole pixel. Offsets below are
  // the lines' centres.
  const bool webkit_lines = !vertical && !font.blink_metrics;
  const float thickness = webkit_lines ? span.font_size / 20.0f
                                       : static_cast<float>(font.underline_thickness) * m.scale;
  const float ascent_px = std::round(m.ascent);
  auto decoration = [&](const std::optional<TextDecorationStyle>& style, float horizontal,
                        float vertical_offset) -> std::optional<PathNode> {
    if (!style) return std::nullopt;
    auto node = convert_decoration(vertical ? vertical_offset : horizontal, span.visible, *style, thickness, runs,
                                   span_ts);
    if (node) {
      if (auto b = node->path.tight_bounds()) box.add(*b);
    }
    return node;
  };
  Span out;
  // At size 40 the WebKit line is 2 thick with its centre 4 below the baseline, so it covers 3 to
  // 5. The font's own underline_position is negated because it is measured upwards. In a turned
  // column +y ends up on the left, so the underline lies half a height left of the axis.
  out.underline = decoration(span.decoration.underline,
                             webkit_lines ? 2.0f * thickness
                                          : -static_cast<float>(font.underline_position) * m.scale,
                             m.height / 2);
  out.overline = decoration(span.decoration.overline, webkit_lines ? -ascent_px + 1.5f * thickness : -m.ascent,
                            -m.height / 2);
  out.line_through = decoration(span.decoration.line_through,
                                webkit_lines ? -ascent_px * 3.0f / 8.0f + thickness / 2.0f
                                             : -static_cast<float>(font.line_through_position) * m.scale,
                                0);

  // The span's box covers the whole chunk, so that every span of a chunk
  // answers for the same ink area.
  PathBuilder pb;
  for (const GlyphCluster& c : clusters) {
    if (!c.visible) continue;
    // A cluster without a positive advance gets a width of 1, since a rectangle of zero width is
    // not valid. If the height is not positive, the whole span is dropped.
    auto r = Rect::from_xywh(0, -c.ascent, c.advance > 0 ? c.advance : 1, c.ascent - c.descent);
    if (!r) return std::nullopt;
    // Upright clusters of a column already give their box across the column
    // (ascent and descent are half the width), so the box goes through the
    // cluster's placement only; turning it as well would move it off the glyph.
    push_quad(pb, *r, c.transform);
  }
  auto outline = pb.finish();
  if (!outline) return std::nullopt;
  auto mapped = outline->transformed(span_ts);
  if (!mapped) return std::nullopt;
  auto bounds = mapped->tight_bounds();
  if (!bounds) return std::nullopt;
  box.add(*bounds);

  for (const GlyphCluster& c : clusters) {
    if (!c.visible || !contains(span, c.byte_index)) continue;
    const Transform cluster_ts = c.path_transform.then(c.transform);
    // Works on a copy, because the spans of a chunk share these clusters.
    for (PositionedGlyph g : c.glyphs) {
      g.cluster_transform = cluster_ts;
      g.span_transform = span_ts;
      out.positioned_glyphs.push_back(std::move(g));
    }
  }
  out.fill = span.fill;
  out.stroke = span.stroke;
  out.paint_order = span.paint_order;
  out.font_size = span.font_size;
  out.visible = span.visible;
  return out;
}

}  // namespace

std::optional<PathNode> convert_decoration(float offset, bool visible, const TextDecorationStyle& style,
                                           float thickness, const std::vector<DecorationSpan>& spans,
                                           const Transform& span_transform) {
  // Visibility travels with the span that owns the decoration.
  (void)visible;
  const float t = thickness;
  PathBuilder pb;
  for (const DecorationSpan& ds : spans) {
    // The rectangle is centred on its line: thickness 2 reaches from -1 to 1. A zero width or
    // thickness gives no rectangle and skips that piece; if no piece is left, there is no
    // decoration.
    auto r = Rect::from_xywh(0, -t / 2, ds.width, t);
    if (!r) {
      log_warning("a decoration span has a malformed bbox");
      continue;
    }
    // The offset acts first, so it is measured across the run's own, perhaps turned, baseline.
    push_quad(pb, *r, Transform::translate(0, offset).then(ds.transform));
  }
  auto path = pb.finish();
  if (!path) return std::nullopt;
  auto mapped = path->transformed(span_transform);
  if (!mapped) return std::nullopt;
  PathNode node;
  node.path = std::move(*mapped);
  node.fill = style.fill;
  node.stroke = style.stroke;
  return node;
}

std::optional<LayoutResult> layout_text(const TextElement& element, const FontResolver& resolver, DatabaseHandle& db,
                                        bool blink_metrics) {
  if (!db) return std::nullopt;
  const FontCache cache = FontCache::for_element(element, resolver, db, blink_metrics);
  const bool vertical = element.writing_mode == WritingMode::TopToBottom;

  BoundsAccumulator box;
  std::vector<Span> spans;
  std::size_t char_offset = 0;
  Point last{0, 0};
  for (const TextChunk& chunk : element.chunks) {
    const CharCounter chars(chunk.text);
    const TextPath* text_path = std::get_if<TextPath>(&chunk.flow);
    // A missing x or y goes on from where the previous chunk ended, each axis by itself. Path text
    // starts at zero because place_on_path already puts its clusters at the path's own
    // coordinates.
    const Point start = text_path ? Point{0, 0} : Point{chunk.x.value_or(last.x), chunk.y.value_or(last.y)};

    std::vector<GlyphCluster> clusters = chunk_clusters(chunk, cache, resolver, db);
    if (clusters.empty()) {
      // Characters are counted even when the chunk has no clusters; otherwise later chunks would
      // read the wrong dx, dy and rotate entries.
      char_offset += chars.total();
      continue;
    }
    if (vertical) apply_vertical(clusters);
    apply_letter_spacing(chunk, clusters);
    apply_word_spacing(chunk, clusters);
    apply_text_length(chunk, clusters, text_path != nullptr);

    const PlaceContext ctx{element, chunk, chars, char_offset, cache};
    const Point end = text_path ? place_on_path(ctx, *text_path, clusters) : place_linear(ctx, clusters);

    ChunkPlacement placed{start, Transform{}, text_path != nullptr};
    if (vertical && !text_path) placed.chunk_transform = Transform::rotate_about(90, start.x, start.y);

    for (const TextSpan& span : chunk.spans) {
      auto font = cache.find(span.font);
      if (!font) continue;
      if (auto out = assemble_span(element, span, *font, clusters, placed, box)) spans.push_back(std::move(*out));
    }

    char_offset += chars.total();
    // A column that starts at (100, 50) with its pen ending at (30, 0) leaves the next chunk at
    // (100, 80).
    if (vertical && !text_path) {
      // The column turns the chunk's x axis downwards and its y axis to the left.
      last = {start.x - end.y, start.y + end.x};
    } else {
      last = {start.x + end.x, start.y + end.y};
    }
  }

  auto bounds = box.rect();
  // An element that adds nothing to the box gives no result rather than an empty one.
  if (!bounds) return std::nullopt;
  return LayoutResult{std::move(spans), *bounds};
}

}  // namespace vel::svg_text
