/*
 * Paints one COLR glyph as SVG markup. paint_colr_glyph builds a Painter over the table; the
 * Painter finds the glyph's version 1 paint graph or else its version 0 layers and walks them,
 * appending elements to one string. Graph nodes work through shared state: a glyph node sets the
 * current outline, transform nodes change the current transform, and fill nodes draw that outline
 * with a solid colour or a gradient. Deltas adjusts the values of variable paints to the face's
 * coordinates. A failed step is passed up as false, and the partial markup is dropped.
 */
#include "svg_text/colr.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <vector>

#include "common/byte_reader.h"
#include "common/svg_number_forms.h"
#include "font_db/sfnt.h"
#include "svg_text/constants.h"
#include "svg_text/glyph_outline.h"
#include "svg_text/log.h"

namespace vel::svg_text {

namespace {

using fonts::make_tag;
using svg_overlay::fmt_f32;

// Guards the sink below. console_write holds it while the sink runs, so a sink must not call
// set_colr_console itself.
std::mutex console_mutex;
ConsoleSink& console() {
  static ConsoleSink s;
  return s;
}

void console_write(std::string_view text) {
  std::lock_guard lock(console_mutex);
  if (console()) {
    console()(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Big-endian 24-bit offset: bytes 01 02 03 give 66051. Nothing when the three bytes do not all lie
// in the table.
std::optional<std::uint32_t> u24(const ByteReader& r, std::size_t at) {
  auto hi = r.u8(at);
  auto lo = r.u16(at + 1);
  if (!hi || !lo) return std::nullopt;
  return (std::uint32_t{*hi} << 16) | *lo;
}

// Signed fixed point with 14 fraction bits: 16384 is 1.0, 8192 is 0.5, and the range runs from -2
// to just under 2.
float f2dot14(std::int16_t v) { return static_cast<float>(v) / 16384.0f; }

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Deltas of variable paints: the item variation store of the COLR table,
// addressed through its delta-set index map, at the face's normalised
// coordinates.
class Deltas {
 public:
  Deltas(ByteReader colr, std::uint32_t map_offset, std::uint32_t store_offset, std::vector<int> coords)
      : colr_(colr), map_(map_offset), store_(store_offset), coords_(std::move(coords)) {}

  // The delta of variation index `base + k` in raw units of the field.
  float get(std::uint32_t base, std::uint32_t k) const {
    // All three cases mean no variation: the index value reserved for it, a table without a
    // variation store, and a face that reports no coordinates.
    if (base == 0xFFFFFFFFu || store_ == 0 || coords_.empty()) return 0;
    // Added in 64 bits, so base 0xFFFFFFFE with k = 3 is seen as out of range and does not wrap to
    // index 1.
    const std::uint64_t idx64 = std::uint64_t{base} + k;
    if (idx64 > 0xFFFFFFFFu) return 0;
    std::uint32_t outer = 0, inner = 0;
    if (!map_index(static_cast<std::uint32_t>(idx64), outer, inner)) return 0;
    return item_delta(outer, inner);
  }

 private:
  bool map_index(std::uint32_t idx, std::uint32_t& outer, std::uint32_t& inner) const {
    // Without a map the index itself is the address: 0x00020005 is outer 2, inner 5.
    if (map_ == 0) {
      outer = idx >> 16;
      inner = idx & 0xFFFF;
      return true;
    }
    auto format = colr_.u8(map_);
    auto entry_format = colr_.u8(map_ + 1);
    if (!format || !entry_format) return false;
    std::uint32_t count = 0;
    std::size_t data = 0;
    if (*format == 0) {
      auto c = colr_.u16(map_ + 2);
      if (!c) return false;
      count = *c;
      data = map_ + 4;
    } else if (*format == 1) {
      auto c = colr_.u32(map_ + 2);
      if (!c) return false;
      count = *c;
      data = map_ + 6;
    } else {
      return false;
    }
    if (count == 0) return false;
    // Indices past the end share the last entry.
    if (idx >= count) idx = count - 1;
    // The format byte packs both widths: 0x13 means entries of 2 bytes whose low 4 bits are the
    // inner index, so entry 0x0025 gives outer 2 and inner 5.
    const unsigned inner_bits = (*entry_format & 0x0F) + 1;
    const unsigned size = ((*entry_format >> 4) & 0x03) + 1;
    std::uint32_t entry = 0;
    for (unsigned i = 0; i < size; ++i) {
      auto b = colr_.u8(data + std::size_t{idx} * size + i);
      if (!b) return false;
      entry = (entry << 8) | *b;
    }
    outer = entry >> inner_bits;
    inner = entry & ((1u << inner_bits) - 1);
    return true;
  }

  // How strongly one region applies at the current coordinates: the product over the axes, each
  // between 0 and 1. With start 0, peak and end 16384 and a coordinate of 8192, an axis
  // contributes 0.5.
  float region_scalar(std::size_t regions, std::uint16_t axis_count, std::uint16_t region) const {
    float scalar = 1;
    for (std::uint16_t a = 0; a < axis_count; ++a) {
      const std::size_t at = regions + 4 + (std::size_t{region} * axis_count + a) * 6;
      auto s = colr_.i16(at), p = colr_.i16(at + 2), e = colr_.i16(at + 4);
      if (!s || !p || !e) return 0;
      const int start = *s, peak = *p, end = *e;
      const int c = a < coords_.size() ? coords_[a] : 0;
      // An axis with no peak, or with a malformed range, does not limit the region. The test for c
      // == peak has to come before the next line, which would otherwise return 0 when the peak is
      // also the end.
      if (peak == 0 || start > peak || peak > end || (start < 0 && end > 0) || c == peak) continue;
      if (c <= start || c >= end) return 0;
      scalar *= c < peak ? static_cast<float>(c - start) / static_cast<float>(peak - start)
                         : static_cast<float>(end - c) / static_cast<float>(end - peak);
    }
    return scalar;
  }

  // Sums the row's deltas, each weighted by its region's scalar. Data that cannot be read gives 0,
  // which leaves the paint at its default value instead of failing it.
  float item_delta(std::uint32_t outer, std::uint32_t inner) const {
    auto region_list = colr_.u32(store_ + 2);
    auto data_count = colr_.u16(store_ + 6);
    if (!region_list || !data_count || outer >= *data_count) return 0;
    auto data_off = colr_.u32(store_ + 8 + std::size_t{outer} * 4);
    if (!data_off) return 0;
    const std::size_t regions = std::size_t{store_} + *region_list;
    const std::size_t data = std::size_t{store_} + *data_off;
    auto axis_count = colr_.u16(regions);
    auto region_count = colr_.u16(regions + 2);
    auto item_count = colr_.u16(data);
    auto word_field = colr_.u16(data + 2);
    auto index_count = colr_.u16(data + 4);
    if (!axis_count || !region_count || !item_count || !word_field || !index_count || inner >= *item_count)
      return 0;
    const bool long_words = (*word_field & 0x8000) != 0;
    const std::size_t words = *word_field & 0x7FFF;
    if (words > *index_count) return 0;
    const std::size_t wide = long_words ? 4 : 2, narrow = long_words ? 2 : 1;
    // One wide column among three, without the long-word bit, makes 2 + 1 + 1 = 4 bytes, so row 2
    // starts 8 bytes after row 0.
    const std::size_t row_size = words * wide + (*index_count - words) * narrow;
    const std::size_t row = data + 6 + std::size_t{*index_count} * 2 + row_size * inner;
    float total = 0;
    for (std::size_t i = 0; i < *index_count; ++i) {
      auto region = colr_.u16(data + 6 + i * 2);
      if (!region || *region >= *region_count) return 0;
      std::int32_t delta = 0;
      if (i < words) {
        const std::size_t at = row + i * wide;
        if (long_words) {
          auto v = colr_.u32(at);
          if (!v) return 0;
          delta = static_cast<std::int32_t>(*v);
        } else {
          auto v = colr_.i16(at);
          if (!v) return 0;
          delta = *v;
        }
      } else {
        const std::size_t at = row + words * wide + (i - words) * narrow;
        if (long_words) {
          auto v = colr_.i16(at);
          if (!v) return 0;
          delta = *v;
        } else {
          auto v = colr_.u8(at);
          if (!v) return 0;
          delta = static_cast<std::int8_t>(*v);
        }
      }
      const float s = region_scalar(regions, *axis_count, *region);
      if (s != 0) total += s * static_cast<float>(delta);
    }
    return total;
  }

  ByteReader colr_;
  std::uint32_t map_, store_;
  std::vector<int> coords_;
};

struct ColorStop {
  float offset;
  Rgba color;
};

enum class Extend : std::uint8_t { Pad, Repeat, Reflect };

// CSS mix-blend-mode name for a composite mode, null for modes without an entry here. Mode 23 is
// css[10], multiply.
const char* blend_name(std::uint8_t mode) {
  static const char* const css[] = {"screen",     "overlay",    "darken",     "lighten", "color-dodge",
                                    "color-burn", "hard-light", "soft-light", "difference", "exclusion",
                                    "multiply",   "hue",        "saturation", "color",   "luminosity"};
  if (mode == 3) return "normal";
  if (mode >= 13 && mode <= 27) return css[mode - 13];
  return nullptr;
}

const char* porter_duff_name(std::uint8_t mode) {
  static const char* const names[] = {"Clear",     "Source",         "Destination", "SourceOver",
                                      "DestinationOver", "SourceIn",  "DestinationIn", "SourceOut",
                                      "DestinationOut",  "SourceAtop", "DestinationAtop", "Xor", "Plus"};
  return mode < 13 ? names[mode] : "Unknown";
}

std::string matrix_text(const Transform& t) {
  return "matrix(" + fmt_f32(t.a) + " " + fmt_f32(t.b) + " " + fmt_f32(t.c) + " " + fmt_f32(t.d) + " " +
         fmt_f32(t.e) + " " + fmt_f32(t.f) + ")";
}

std::string rgb_text(const Rgba& c) {
  return "rgb(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

std::string opacity_text(std::uint8_t alpha) { return fmt_f32(static_cast<float>(alpha) / 255.0f); }

std::uint8_t scale_alpha(std::uint8_t a, float f) {
  float v = static_cast<float>(a) * f;
  // Written as !(v > 0) so that NaN becomes 0 as well. The factor may exceed 1: alpha 255 times
  // 1.5 is capped at 255, while 255 times 0.5 rounds 127.5 up to 128.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(std::lround(v));
}

// State of painting one glyph. A fresh Painter is needed per glyph, since the markup, bounds, id
// counters and paint budget build up and are not reset.
class Painter {
 public:
  Painter(const fonts::FontFace& face, ByteReader colr, std::string_view prefix, Deltas deltas)
      : face_(face), colr_(colr), prefix_(prefix), deltas_(std::move(deltas)) {
    // Without a CPAL table cpal_ stays empty, so palette lookups fail except for the foreground
    // index.
    if (auto cpal = face.sfnt().table(make_tag('C', 'P', 'A', 'L'))) cpal_ = *cpal;
  }

  // The whole glyph: v1 paint graph first, else v0 layers. False on failure
  // or when the table has nothing for the glyph.
  bool paint_glyph(std::uint16_t glyph) {
    if (auto v1 = find_v1(glyph)) return paint_v1(glyph, *v1);
    if (auto v0 = find_v0(glyph)) return paint_v0(v0->first, v0->second);
    return false;
  }

  // Only meaningful after paint_glyph returned true; a failure can leave open groups in it.
  const std::string& body() const { return out_; }
  std::optional<Rect> bounds() const { return bounds_.rect(); }

 private:
  // ---- table lookups ----

  std::optional<std::pair<std::uint16_t, std::uint16_t>> find_v0(std::uint16_t glyph) const {
    auto count = colr_.u16(2);
    auto base = colr_.u32(4);
    if (!count || !base || *base == 0) return std::nullopt;
    // Binary search over 6-byte records, which must be sorted by glyph number.
    std::size_t lo = 0, hi = *count;
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      auto g = colr_.u16(*base + mid * 6);
      if (!g) return std::nullopt;
      if (*g == glyph) {
        auto first = colr_.u16(*base + mid * 6 + 2);
        auto n = colr_.u16(*base + mid * 6 + 4);
        if (!first || !n) return std::nullopt;
        return std::pair{*first, *n};
      }
      if (*g < glyph) lo = mid + 1;
      else hi = mid;
    }
    return std::nullopt;
  }

  // Absolute offset of the glyph's root paint in the BaseGlyphList.
  std::optional<std::uint32_t> find_v1(std::uint16_t glyph) const {
    // Paint graphs need table version 1 or later; a version 0 header ends before the offset field
    // read next.
    if (colr_.u16(0).value_or(0) < 1) return std::nullopt;
    auto list = colr_.u32(14);
    if (!list || *list == 0) return std::nullopt;
    auto count = colr_.u32(*list);
    if (!count) return std::nullopt;
    std::size_t lo = 0, hi = *count;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      const std::size_t rec = std::size_t{*list} + 4 + mid * 6;
      auto g = colr_.u16(rec);
      if (!g) return std::nullopt;
      if (*g == glyph) {
        auto off = colr_.u32(rec + 2);
        if (!off) return std::nullopt;
        // Offsets count from the start of the list. Summing in 64 bits keeps a huge offset from
        // wrapping back into the table.
        const std::uint64_t abs = std::uint64_t{*list} + *off;
        if (abs >= colr_.size()) return std::nullopt;
        return static_cast<std::uint32_t>(abs);
      }
      if (*g < glyph) lo = mid + 1;
      else hi = mid;
    }
    return std::nullopt;
  }

  struct ClipBox {
    float x_min, y_min, x_max, y_max;
  };

  // The first range holding the glyph wins. A clip list that cannot be read yields nothing, and
  // the glyph is then painted unclipped rather than refused.
  std::optional<ClipBox> find_clip(std::uint16_t glyph) const {
    if (colr_.u16(0).value_or(0) < 1) return std::nullopt;
    auto list = colr_.u32(22);
    if (!list || *list == 0) return std::nullopt;
    auto count = colr_.u32(std::size_t{*list} + 1);
    if (!count) return std::nullopt;
    for (std::uint32_t i = 0; i < *count; ++i) {
      const std::size_t rec = std::size_t{*list} + 5 + std::size_t{i} * 7;
      auto start = colr_.u16(rec), end = colr_.u16(rec + 2);
      auto off = u24(colr_, rec + 4);
      if (!start || !end || !off) return std::nullopt;
      if (glyph < *start || glyph > *end) continue;
      const std::size_t box = std::size_t{*list} + *off;
      auto format = colr_.u8(box);
      auto x0 = colr_.i16(box + 1), y0 = colr_.i16(box + 3), x1 = colr_.i16(box + 5), y1 = colr_.i16(box + 7);
      if (!format || !x0 || !y0 || !x1 || !y1) return std::nullopt;
      ClipBox c{float(*x0), float(*y0), float(*x1), float(*y1)};
      if (*format == 2) {
        auto base = colr_.u32(box + 9);
        if (!base) return std::nullopt;
        c.x_min += deltas_.get(*base, 0);
        c.y_min += deltas_.get(*base, 1);
        c.x_max += deltas_.get(*base, 2);
        c.y_max += deltas_.get(*base, 3);
      }
      return c;
    }
    return std::nullopt;
  }

  std::optional<Rgba> palette_color(std::uint16_t index) const {
    if (index == 0xFFFF) return Rgba{0, 0, 0, 255};  // foreground
    ByteReader p(cpal_);
    auto entries = p.u16(2);
    auto palettes = p.u16(4);
    auto records = p.u16(6);
    auto array = p.u32(8);
    auto first = p.u16(12);  // palette 0
    if (!entries || !palettes || !records || !array || !first || *palettes == 0 || index >= *entries)
      return std::nullopt;
    // Index 3 in a palette whose first record is 16 is record 19, at byte 76 of the array.
    const std::size_t rec = std::size_t{*first} + index;
    if (rec >= *records) return std::nullopt;
    auto bgra = p.sub(std::size_t{*array} + rec * 4, 4);
    if (!bgra) return std::nullopt;
    return Rgba{(*bgra)[2], (*bgra)[1], (*bgra)[0], (*bgra)[3]};
  }

  // ---- painter operations ----

  bool write(std::string_view s) {
    // Refuses the whole piece when it would pass the limit, so no element is cut in half; the
    // false ends the painting.
    if (out_.size() + s.size() > kMaxColrMarkup) return false;
    out_.append(s);
    return true;
  }

  // Makes a glyph the current outline, as SVG path text for the markup and as a Path for the
  // bounds, and remembers the transform in force. Fills and clips that follow use this copy until
  // the next call. A glyph without an outline leaves both forms empty.
  void outline_glyph(std::uint16_t glyph) {
    path_text_.clear();
    path_.reset();
    auto outline = read_glyph_outline(face_, glyph);
    if (!outline) return;
    using V = fonts::OutlineSegment::Verb;
    for (const auto& s : outline->segments) {
      switch (s.verb) {
        case V::Move: path_text_ += "M " + fmt_f32(s.p[0]) + " " + fmt_f32(s.p[1]) + " "; break;
        case V::Line: path_text_ += "L " + fmt_f32(s.p[0]) + " " + fmt_f32(s.p[1]) + " "; break;
        case V::Quad:
          path_text_ += "Q " + fmt_f32(s.p[0]) + " " + fmt_f32(s.p[1]) + " " + fmt_f32(s.p[2]) + " " +
                        fmt_f32(s.p[3]) + " ";
          break;
        case V::Cubic:
          path_text_ += "C " + fmt_f32(s.p[0]) + " " + fmt_f32(s.p[1]) + " " + fmt_f32(s.p[2]) + " " +
                        fmt_f32(s.p[3]) + " " + fmt_f32(s.p[4]) + " " + fmt_f32(s.p[5]) + " ";
          break;
        case V::Close: path_text_ += "Z "; break;
      }
    }
    if (!path_text_.empty()) path_text_.pop_back();
    path_ = outline_to_path(*outline);
    // Kept apart from transform_, because transforms pushed after the outline must move only the
    // gradient and not the shape.
    outline_transform_ = transform_;
  }

  // Only filled paths widen the bounds; clip shapes do not, so a glyph that draws nothing has
  // none.
  void note_painted_path() {
    if (!path_) return;
    if (auto p = path_->transformed(outline_transform_))
      if (auto b = p->tight_bounds()) bounds_.add(*b);
  }

  std::string transform_attr(const Transform& t) const {
    return t.is_identity() ? std::string() : " transform=\"" + matrix_text(t) + "\"";
  }

  bool paint_solid(const Rgba& c) {
    note_painted_path();
    return write("<path fill=\"" + rgb_text(c) + "\" fill-opacity=\"" + opacity_text(c.a) + "\"" +
                 transform_attr(outline_transform_) + " d=\"" + path_text_ + "\"/>");
  }

  static const char* spread(Extend e) {
    return e == Extend::Repeat ? "repeat" : e == Extend::Reflect ? "reflect" : "pad";
  }

  std::string stops_text(const std::vector<ColorStop>& stops) const {
    std::string s;
    for (const auto& st : stops)
      s += "<stop offset=\"" + fmt_f32(st.offset) + "\" stop-color=\"" + rgb_text(st.color) +
           "\" stop-opacity=\"" + opacity_text(st.color.a) + "\"/>";
    return s;
  }

  bool gradient_path(const std::string& id) {
    note_painted_path();
    return write("<path fill=\"url(#" + id + ")\"" + transform_attr(outline_transform_) + " d=\"" + path_text_ +
                 "\"/>");
  }

  // The gradient is defined in the paint's space; the path is drawn in the
  // space the outline was taken in: inverse(outline) after current.
  Transform gradient_transform() const {
    // Exactly the identity when nothing was pushed since the outline.
    if (transform_ == outline_transform_) return Transform{};
    auto inv = outline_transform_.inverted();
    if (!inv) log_warning("Failed to calculate transform for gradient in glyph.");
    // With the outline taken under translate(10, 0) and translate(5, 0) pushed later, the current
    // transform moves by 15 and the inverse takes 10 off, leaving 5 for the gradient. If the
    // outline transform has no inverse, the current one is used as it is.
    return transform_.then(inv.value_or(Transform{}));
  }

  bool paint_linear(float x0, float y0, float x1, float y1, Extend e, const std::vector<ColorStop>& stops) {
    // Linear and radial gradients share one counter, so a linear "lg1" is followed by a radial
    // "rg2". Ids from different glyphs are kept apart only by the prefix.
    const std::string id = prefix_ + "lg" + std::to_string(gradient_index_++);
    const Transform gt = gradient_transform();
    std::string s = "<linearGradient id=\"" + id + "\" x1=\"" + fmt_f32(x0) + "\" y1=\"" + fmt_f32(y0) +
                    "\" x2=\"" + fmt_f32(x1) + "\" y2=\"" + fmt_f32(y1) +
                    "\" gradientUnits=\"userSpaceOnUse\" spreadMethod=\"" + spread(e) + "\"";
    if (!gt.is_identity()) s += " gradientTransform=\"" + matrix_text(gt) + "\"";
    s += ">" + stops_text(stops) + "</linearGradient>";
    return write(s) && gradient_path(id);
  }

  bool paint_radial(float x0, float y0, float r0, float x1, float y1, float r1, Extend e,
                    const std::vector<ColorStop>& stops) {
    const std::string id = prefix_ + "rg" + std::to_string(gradient_index_++);
    // Same rule as the linear gradient: the path already carries the outline
    // transform, so only what was pushed after the outline applies here.
    const Transform gt = gradient_transform();
    // The first circle becomes the focal circle (fx, fy, fr), the second the outer one (cx, cy,
    // r).
    std::string s = "<radialGradient id=\"" + id + "\" cx=\"" + fmt_f32(x1) + "\" cy=\"" + fmt_f32(y1) +
                    "\" r=\"" + fmt_f32(r1) + "\" fr=\"" + fmt_f32(r0) + "\" fx=\"" + fmt_f32(x0) + "\" fy=\"" +
                    fmt_f32(y0) + "\" gradientUnits=\"userSpaceOnUse\" spreadMethod=\"" + spread(e) + "\"";
    if (!gt.is_identity()) s += " gradientTransform=\"" + matrix_text(gt) + "\"";
    s += ">" + stops_text(stops) + "</radialGradient>";
    return write(s) && gradient_path(id);
  }

  // Writes a clip and opens a group under it; the caller must close it with pop_group once the
  // clipped content is written.
  bool push_clip_path(const std::string& d, const Transform* t) {
    const std::string id = prefix_ + "cp" + std::to_string(clip_index_++);
    std::string s = "<clipPath id=\"" + id + "\"><path";
    if (t) s += transform_attr(*t);
    s += " d=\"" + d + "\"/></clipPath><g clip-path=\"url(#" + id + ")\">";
    return write(s);
  }

  bool push_clip() { return push_clip_path(path_text_, &outline_transform_); }

  bool push_clip_box(const ClipBox& b) {
    const std::string x0 = fmt_f32(b.x_min), y0 = fmt_f32(b.y_min), x1 = fmt_f32(b.x_max), y1 = fmt_f32(b.y_max);
    return push_clip_path("M " + x0 + " " + y0 + " L " + x1 + " " + y0 + " L " + x1 + " " + y1 + " L " + x0 + " " +
                              y1 + " Z",
                          nullptr);
  }

  bool pop_group() { return write("</g>"); }

  // Opens an isolated group. A mode without a CSS name is drawn as normal after a warning, so the
  // glyph still appears.
  bool push_layer(std::uint8_t mode) {
    const char* name = blend_name(mode);
    if (!name) {
      console_write(std::string("Warning: unsupported blend mode: ") + porter_duff_name(mode) + "\n");
      name = "normal";
    }
    return write(std::string("<g style=\"mix-blend-mode: ") + name + "; isolation: isolate\">");
  }

  void push_transform(const Transform& t) {
    stack_.push_back(transform_);
    // The new transform acts first and the enclosing ones after it, since a child's coordinates
    // are local to its innermost transform.
    transform_ = t.then(transform_);
  }

  void pop_transform() {
    if (stack_.empty()) return;
    transform_ = stack_.back();
    stack_.pop_back();
  }

  // ---- the paint graph ----

  bool paint_v0(std::uint16_t first, std::uint16_t count) {
    auto layers = colr_.u32(8);
    auto total = colr_.u16(12);
    // Widened to 32 bits, since two 16-bit values can sum past 65535.
    if (!layers || !total || std::uint32_t{first} + count > *total) return false;
    for (std::uint32_t i = first; i < std::uint32_t{first} + count; ++i) {
      if (++paints_ > kMaxPaints) return false;
      auto g = colr_.u16(std::size_t{*layers} + i * 4);
      auto pal = colr_.u16(std::size_t{*layers} + i * 4 + 2);
      if (!g || !pal) return false;
      auto color = palette_color(*pal);
      if (!color) return false;
      // Version 0 pushes no transform, so each layer is drawn in plain font units, in list order
      // from bottom to top.
      outline_glyph(*g);
      if (!paint_solid(*color)) return false;
    }
    return true;
  }

  bool paint_v1(std::uint16_t glyph, std::uint32_t paint) {
    auto clip = find_clip(glyph);
    if (clip && !push_clip_box(*clip)) return false;
    if (!paint_at(paint, 0)) return false;
    if (clip && !pop_group()) return false;
    return true;
  }

  // Reads the extend mode and the stops; one unreadable stop or bad palette index fails the whole
  // line. Unknown extend values count as Pad.
  std::optional<std::vector<ColorStop>> color_line(std::size_t at, bool var, Extend& extend) const {
    auto e = colr_.u8(at);
    auto n = colr_.u16(at + 1);
    if (!e || !n) return std::nullopt;
    extend = *e == 1 ? Extend::Repeat : *e == 2 ? Extend::Reflect : Extend::Pad;
    // Variable stops are 4 bytes longer, for the index base read at s + 6.
    const std::size_t size = var ? 10 : 6;
    std::vector<ColorStop> stops;
    stops.reserve(*n);
    for (std::size_t i = 0; i < *n; ++i) {
      const std::size_t s = at + 3 + i * size;
      auto off = colr_.i16(s);
      auto pal = colr_.u16(s + 2);
      auto alpha = colr_.i16(s + 4);
      if (!off || !pal || !alpha) return std::nullopt;
      float offset = f2dot14(*off), a = f2dot14(*alpha);
      if (var) {
        auto base = colr_.u32(s + 6);
        if (!base) return std::nullopt;
        // Deltas are in the raw units of the field, so 8192 moves the offset by 0.5.
        offset += deltas_.get(*base, 0) / 16384.0f;
        a += deltas_.get(*base, 1) / 16384.0f;
      }
      auto color = palette_color(*pal);
      if (!color) return std::nullopt;
      color->a = scale_alpha(color->a, a);
      stops.push_back({offset, *color});
    }
    return stops;
  }

  // A child paint at an Offset24 relative to the paint at `at`.
  bool child(std::size_t at, std::size_t field, int depth) {
    auto off = u24(colr_, at + field);
    // Offset 0 would point back at the parent itself.
    if (!off || *off == 0) return false;
    return paint_at(at + *off, depth + 1);
  }

  // The values of a fixed layout: FWORDs and F2DOT14s as signed 16-bit,
  // followed by a variation index base when `var`.
  bool read_values(std::size_t at, bool var, std::initializer_list<float> scales, std::vector<float>& out) const {
    out.clear();
    std::size_t pos = at;
    for (float s : scales) {
      auto v = colr_.i16(pos);
      if (!v) return false;
      out.push_back(static_cast<float>(*v) * s);
      pos += 2;
    }
    if (var) {
      // The base sits right after the last value, so scales must list every field of the layout.
      // Value k uses index base + k and the same scale as the value it adjusts.
      auto base = colr_.u32(pos);
      if (!base) return false;
      std::uint32_t k = 0;
      for (float s : scales) {
        out[k] += deltas_.get(*base, k) * s;
        ++k;
      }
    }
    return true;
  }

  bool with_transform(const Transform& t, std::size_t at, int depth) {
    push_transform(t);
    const bool ok = child(at, 1, depth);
    // Popped whether or not the child succeeded, so stack_ stays balanced.
    pop_transform();
    return ok;
  }

  bool around_center(const Transform& t, float cx, float cy, std::size_t at, int depth) {
    // The last pushed acts first: move the centre to the origin, apply t, move back. Scaling by 2
    // about (10, 0) takes x = 12 to 2, then 4, then 14, and leaves x = 10 in place.
    push_transform(Transform::translate(cx, cy));
    push_transform(t);
    push_transform(Transform::translate(-cx, -cy));
    const bool ok = child(at, 1, depth);
    pop_transform();
    pop_transform();
    pop_transform();
    return ok;
  }

  bool paint_at(std::size_t at, int depth) {
    // The paint budget is needed beside the depth limit: shared subgraphs without a cycle can
    // still multiply the work at each level.
    if (depth > kMaxPaintDepth || ++paints_ > kMaxPaints) return false;
    // Only the paints on the current path are in active_, so two siblings may share a child while
    // a paint that reaches itself fails.
    if (std::find(active_.begin(), active_.end(), at) != active_.end()) return false;  // cycle
    active_.push_back(at);
    const bool ok = paint_format(at, depth);
    active_.pop_back();
    return ok;
  }

  // Draws the paint at one offset. Container formats recurse through paint_at and not straight
  // into this function, so that the limits and the cycle check apply to their children.
  bool paint_format(std::size_t at, int depth) {
    auto format = colr_.u8(at);
    if (!format) return false;
    const std::uint8_t f = *format;
    // Odd formats from 3 on are the variable twins of the even ones before them; 11 is odd as well
    // but does not look at var.
    const bool var = f >= 3 && f <= 31 && f % 2 == 1;
    constexpr float W = 1.0f, F = 1.0f / 16384.0f;
    std::vector<float> v;
    switch (f) {
      case 1: {  // PaintColrLayers
        auto n = colr_.u8(at + 1);
        auto first = colr_.u32(at + 2);
        auto list = colr_.u32(18);
        if (!n || !first || !list || *list == 0) return false;
        auto total = colr_.u32(*list);
        if (!total || std::uint64_t{*first} + *n > *total) return false;
        for (std::uint32_t i = 0; i < *n; ++i) {
          auto off = colr_.u32(std::size_t{*list} + 4 + (std::size_t{*first} + i) * 4);
          if (!off || !paint_at(std::size_t{*list} + *off, depth + 1)) return false;
        }
        return true;
      }
      case 2:
      case 3: {  // PaintSolid
        auto pal = colr_.u16(at + 1);
        if (!pal || !read_values(at + 3, var, {F}, v)) return false;
        auto color = palette_color(*pal);
        if (!color) return false;
        color->a = scale_alpha(color->a, v[0]);
        return paint_solid(*color);
      }
      case 4:
      case 5: {  // PaintLinearGradient
        Extend e;
        auto line = u24(colr_, at + 1);
        if (!line || !read_values(at + 4, var, {W, W, W, W, W, W}, v)) return false;
        auto stops = color_line(at + *line, var, e);
        if (!stops) return false;
        return paint_linear(v[0], v[1], v[2], v[3], e, *stops);
      }
      case 6:
      case 7: {  // PaintRadialGradient
        Extend e;
        auto line = u24(colr_, at + 1);
        if (!line) return false;
        // x0, y0 FWORD, r0 UFWORD, x1, y1 FWORD, r1 UFWORD.
        if (!read_values(at + 4, var, {W, W, W, W, W, W}, v)) return false;
        auto r0 = colr_.u16(at + 8), r1 = colr_.u16(at + 14);
        if (!r0 || !r1) return false;
        // read_values took the radii as signed: 40000 came out as -25536, so 65536 is added; below
        // 32768 the difference is 0. Adding rather than assigning keeps the variation delta.
        v[2] += static_cast<float>(*r0) - static_cast<float>(static_cast<std::int16_t>(*r0));
        v[5] += static_cast<float>(*r1) - static_cast<float>(static_cast<std::int16_t>(*r1));
        auto stops = color_line(at + *line, var, e);
        if (!stops) return false;
        return paint_radial(v[0], v[1], v[2], v[3], v[4], v[5], e, *stops);
      }
      case 8:
      case 9:  // PaintSweepGradient: not drawn
        // Reported and then counted as success, so the rest of the glyph is still painted.
        console_write("Warning: sweep gradients are not supported.\n");
        return true;
      case 10: {  // PaintGlyph
        auto g = colr_.u16(at + 4);
        if (!g) return false;
        // The outline has to be current before push_clip uses it, and it remains so for a fill
        // child, which paints the same path inside its own clip.
        outline_glyph(*g);
        if (!push_clip()) return false;
        if (!child(at, 1, depth)) return false;
        return pop_group();
      }
      case 11: {  // PaintColrGlyph
        auto g = colr_.u16(at + 1);
        if (!g) return false;
        auto paint = find_v1(*g);
        if (!paint) return true;  // nothing to draw for that glyph
        auto clip = find_clip(*g);
        if (clip && !push_clip_box(*clip)) return false;
        if (!paint_at(*paint, depth + 1)) return false;
        return !clip || pop_group();
      }
      case 12:
      case 13: {  // PaintTransform
        auto off = u24(colr_, at + 4);
        if (!off) return false;
        // The matrix lies apart from the paint: six 16.16 values, where 65536 is 1.0, with the
        // index base behind them at byte 24 when variable.
        const std::size_t m = at + *off;
        float vals[6];
        for (int i = 0; i < 6; ++i) {
          auto x = colr_.u32(m + std::size_t(i) * 4);
          if (!x) return false;
          vals[i] = static_cast<float>(static_cast<std::int32_t>(*x)) / 65536.0f;
        }
        if (f == 13) {
          auto base = colr_.u32(m + 24);
          if (!base) return false;
          for (int i = 0; i < 6; ++i) vals[i] += deltas_.get(*base, std::uint32_t(i)) / 65536.0f;
        }
        return with_transform(Transform{vals[0], vals[1], vals[2], vals[3], vals[4], vals[5]}, at, depth);
      }
      case 14:
      case 15:  // PaintTranslate
        if (!read_values(at + 4, var, {W, W}, v)) return false;
        return with_transform(Transform::translate(v[0], v[1]), at, depth);
      case 16:
      case 17:  // PaintScale
        if (!read_values(at + 4, var, {F, F}, v)) return false;
        return with_transform(Transform::scale(v[0], v[1]), at, depth);
      case 18:
      case 19:  // PaintScaleAroundCenter
        if (!read_values(at + 4, var, {F, F, W, W}, v)) return false;
        return around_center(Transform::scale(v[0], v[1]), v[2], v[3], at, depth);
      case 20:
      case 21:  // PaintScaleUniform
        if (!read_values(at + 4, var, {F}, v)) return false;
        return with_transform(Transform::scale(v[0], v[0]), at, depth);
      case 22:
      case 23:  // PaintScaleUniformAroundCenter
        if (!read_values(at + 4, var, {F, W, W}, v)) return false;
        return around_center(Transform::scale(v[0], v[0]), v[1], v[2], at, depth);
      case 24:
      case 25:  // PaintRotate
        if (!read_values(at + 4, var, {F}, v)) return false;
        return with_transform(rotation(v[0]), at, depth);
      case 26:
      case 27:  // PaintRotateAroundCenter
        if (!read_values(at + 4, var, {F, W, W}, v)) return false;
        return around_center(rotation(v[0]), v[1], v[2], at, depth);
      case 28:
      case 29:  // PaintSkew
        if (!read_values(at + 4, var, {F, F}, v)) return false;
        return with_transform(skew(v[0], v[1]), at, depth);
      case 30:
      case 31:  // PaintSkewAroundCenter
        if (!read_values(at + 4, var, {F, F, W, W}, v)) return false;
        return around_center(skew(v[0], v[1]), v[2], v[3], at, depth);
      case 32: {  // PaintComposite
        auto mode = colr_.u8(at + 4);
        auto src = u24(colr_, at + 1), backdrop = u24(colr_, at + 5);
        if (!mode || !src || !backdrop || *mode > 27) return false;
        // The outer group isolates the pair, so the source blends with this backdrop only and not
        // with what was painted earlier. The backdrop must be written first to lie underneath.
        if (!push_layer(3)) return false;
        if (!paint_at(at + *backdrop, depth + 1)) return false;
        if (!push_layer(*mode)) return false;
        if (!paint_at(at + *src, depth + 1)) return false;
        return pop_group() && pop_group();
      }
      default:
        return false;
    }
  }

  // Angles are in half turns.
  static Transform rotation(float half_turns) {
    // Half turns times pi give radians: 0.5 is a quarter turn, with c about 0 and s = 1, which
    // takes (1, 0) to (0, 1).
    const double a = static_cast<double>(half_turns) * std::numbers::pi;
    const float s = static_cast<float>(std::sin(a)), c = static_cast<float>(std::cos(a));
    return Transform{c, s, -s, c, 0, 0};
  }

  static Transform skew(float skew_x, float skew_y) {
    // The x angle is negated, the y angle is not: 0.25 for both gives kx = -1 and ky = 1.
    const float kx = static_cast<float>(std::tan(-static_cast<double>(skew_x) * std::numbers::pi));
    const float ky = static_cast<float>(std::tan(static_cast<double>(skew_y) * std::numbers::pi));
    return Transform::skew(kx, ky);
  }

  // Held by reference, so the face must outlive the Painter.
  const fonts::FontFace& face_;
  ByteReader colr_;
  std::span<const std::uint8_t> cpal_;
  std::string prefix_;
  Deltas deltas_;

  std::string out_;
  // Current outline, set by outline_glyph: its SVG text, its geometry and, further down, the
  // transform it was taken under.
  std::string path_text_;
  std::optional<Path> path_;
  unsigned gradient_index_ = 1;
  unsigned clip_index_ = 1;
  Transform transform_;
  Transform outline_transform_;
  std::vector<Transform> stack_;
  // Offsets of the paints being drawn, from the root to the current one.
  std::vector<std::size_t> active_;
  // Paints visited so far, for layers and graphs alike; it only grows, so it bounds the total work
  // for the glyph.
  std::size_t paints_ = 0;
  BoundsAccumulator bounds_;
};

std::vector<int> normalized_coords(const fonts::FontFace& face) {
  unsigned n = 0;
  const int* c = hb_font_get_var_coords_normalized(face.hb_font(), &n);
  if (!c || n == 0) return {};
  return std::vector<int>(c, c + n);
}

}  // namespace

// Swaps the sink under the lock and hands back the old one, so a caller can restore it later; an
// empty sink brings standard output back.
ConsoleSink set_colr_console(ConsoleSink sink) {
  std::lock_guard lock(console_mutex);
  std::swap(console(), sink);
  return sink;
}

std::optional<ColrGlyph> paint_colr_glyph(const fonts::FontFace& face, std::uint16_t glyph,
                                          std::string_view id_prefix) {
  auto table = face.sfnt().table(make_tag('C', 'O', 'L', 'R'));
  if (!table || !face.hb_font()) return std::nullopt;
  ByteReader colr(*table);
  std::uint32_t map = 0, store = 0;
  // Version 0 headers have no such fields; 0 stands for no map and no store, as Deltas expects.
  if (colr.u16(0).value_or(0) >= 1) {
    map = colr.u32(26).value_or(0);
    store = colr.u32(30).value_or(0);
  }
  Painter painter(face, colr, id_prefix, Deltas(colr, map, store, normalized_coords(face)));
  if (!painter.paint_glyph(glyph)) return std::nullopt;
  ColrGlyph out;
  const std::string ns = std::string(" xmlns=\"") + kSvgNs + "\" xmlns:xlink=\"" + kXlinkNs + "\"";
  // The same body in two wrappers: a document that stands alone, and a group to be placed inside
  // another SVG. Both declare the namespaces, so either can be parsed by itself.
  out.document = "<svg" + ns + "><g>" + painter.body() + "</g></svg>";
  out.fragment = "<g" + ns + ">" + painter.body() + "</g>";
  out.bounds = painter.bounds();
  return out;
}

}  // namespace vel::svg_text
