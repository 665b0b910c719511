/*
 * Finds the embedded PNG of one glyph in a font's bitmap tables and copies it out with its
 * placement. read_bitmap_glyph picks the table family, from_sbix or from_cbdt walks that family's
 * offsets down to a Located that still points into the font data, and png_size then checks the
 * header before the image is copied. Reads go through ByteReader, and an empty result from it ends
 * the lookup. Last, the glyph's vector outline, where there is one, supplies the lower-left corner
 * of its box in font units.
 */
#include "svg_text/bitmap_glyph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/byte_reader.h"
#include "common/numeric.h"
#include "font_db/sfnt.h"
#include "svg_text/glyph_outline.h"

namespace vel::svg_text {

namespace {

using fonts::make_tag;

// A found image, not yet copied: png views the font table, x is the left edge and y the bottom
// edge, in pixels of a strike with ppem pixels per em.
struct Located {
  std::span<const std::uint8_t> png;
  std::int16_t x = 0, y = 0;
  std::uint16_t ppem = 0;
};

std::optional<std::uint16_t> glyph_count(const fonts::FontFace& face) {
  auto maxp = face.sfnt().table(make_tag('m', 'a', 'x', 'p'));
  if (!maxp) return std::nullopt;
  return ByteReader(*maxp).u16(4);
}

// The glyph count is needed because each strike carries one offset per glyph plus a closing one; a
// glyph past it would take its offsets from other data.
std::optional<Located> from_sbix(std::span<const std::uint8_t> table, std::uint16_t glyph, std::uint16_t glyphs) {
  ByteReader r(table);
  auto strikes = r.u32(4);
  if (!strikes || glyph >= glyphs) return std::nullopt;
  // The strike with the most pixels per em.
  std::optional<std::uint32_t> best;
  std::uint16_t best_ppem = 0;
  for (std::uint32_t i = 0; i < *strikes; ++i) {
    auto off = r.u32(8 + std::size_t{i} * 4);
    if (!off) return std::nullopt;
    auto ppem = r.u16(*off);
    if (!ppem) return std::nullopt;
    if (!best || *ppem > best_ppem) {
      best = *off;
      best_ppem = *ppem;
    }
  }
  if (!best) return std::nullopt;
  std::uint16_t g = glyph;
  // A 'dupe' record names another glyph of the same strike; follow one hop.
  for (int hop = 0; hop < 2; ++hop) {
    auto start = r.u32(std::size_t{*best} + 4 + std::size_t{g} * 4);
    auto end = r.u32(std::size_t{*best} + 4 + (std::size_t{g} + 1) * 4);
    // Equal offsets mark a glyph without an image. Eight bytes are the least a record can be, two
    // origin values and a type tag, and that minimum is what lets the origins be dereferenced
    // unchecked below.
    if (!start || !end || *end < *start || *end - *start < 8) return std::nullopt;
    auto data = r.sub(std::size_t{*best} + *start, *end - *start);
    if (!data) return std::nullopt;
    ByteReader d(*data);
    const auto type = d.u32(4).value_or(0);
    if (type == make_tag('d', 'u', 'p', 'e')) {
      auto target = d.u16(8);
      if (!target || *target >= glyphs) return std::nullopt;
      // The second pass reads the target's record; if that is a dupe as well, the loop ends and
      // nothing is returned, so a cycle cannot hang it.
      g = *target;
      continue;
    }
    if (type != make_tag('p', 'n', 'g', ' ')) return std::nullopt;
    return Located{data->subspan(8), *d.i16(0), *d.i16(2), best_ppem};
  }
  return std::nullopt;
}

// Goes from the size record covering the glyph to the index subtable covering it, and from there
// to a start and length inside CBDT. The index format says how that range is found, the image
// format where metrics and PNG lie within it.
std::optional<Located> from_cbdt(std::span<const std::uint8_t> cblc_bytes, std::span<const std::uint8_t> cbdt_bytes,
                                 std::uint16_t glyph) {
  ByteReader cblc(cblc_bytes), cbdt(cbdt_bytes);
  auto sizes = cblc.u32(4);
  if (!sizes) return std::nullopt;
  std::optional<std::size_t> best;
  std::uint8_t best_ppem = 0;
  for (std::uint32_t i = 0; i < *sizes; ++i) {
    const std::size_t rec = 8 + std::size_t{i} * 48;
    auto start = cblc.u16(rec + 40), end = cblc.u16(rec + 42);
    auto ppem = cblc.u8(rec + 44);
    if (!start || !end || !ppem) return std::nullopt;
    // Only strikes whose glyph range holds the glyph compete, so a larger strike without it does
    // not hide a smaller one.
    if (glyph < *start || glyph > *end) continue;
    if (!best || *ppem > best_ppem) {
      best = rec;
      best_ppem = *ppem;
    }
  }
  if (!best) return std::nullopt;
  auto array = cblc.u32(*best);
  auto count = cblc.u32(*best + 8);
  if (!array || !count) return std::nullopt;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::size_t rec = std::size_t{*array} + std::size_t{i} * 8;
    auto first = cblc.u16(rec), last = cblc.u16(rec + 2);
    auto add = cblc.u32(rec + 4);
    if (!first || !last || !add) return std::nullopt;
    if (glyph < *first || glyph > *last) continue;
    const std::size_t sub = std::size_t{*array} + *add;
    auto index_format = cblc.u16(sub);
    auto image_format = cblc.u16(sub + 2);
    auto image_offset = cblc.u32(sub + 4);
    if (!index_format || !image_format || !image_offset) return std::nullopt;
    // Position within the subtable's range: glyph 25 in a range starting at 20 gives k = 5, so
    // format 1 reads its offsets at sub + 28 and sub + 32.
    const std::size_t k = glyph - *first;
    std::optional<std::size_t> start, length;
    switch (*index_format) {
      case 1: {
        auto a = cblc.u32(sub + 8 + k * 4), b = cblc.u32(sub + 8 + (k + 1) * 4);
        if (!a || !b || *b < *a) return std::nullopt;
        start = *a, length = *b - *a;
        break;
      }
      case 3: {
        auto a = cblc.u16(sub + 8 + k * 2), b = cblc.u16(sub + 8 + (k + 1) * 2);
        if (!a || !b || *b < *a) return std::nullopt;
        start = *a, length = *b - *a;
        break;
      }
      // All images have one size, so the start is computed: size 100 and k = 5 give 500.
      case 2: {
        auto size = cblc.u32(sub + 8);
        if (!size) return std::nullopt;
        start = std::size_t{*size} * k, length = *size;
        break;
      }
      // Sparse glyphs, listed as pairs of glyph and offset. The length comes from the next pair's
      // offset, so the last glyph needs one closing pair after the n counted ones.
      case 4: {
        auto n = cblc.u32(sub + 8);
        if (!n) return std::nullopt;
        for (std::uint32_t j = 0; j < *n; ++j) {
          auto g = cblc.u16(sub + 12 + std::size_t{j} * 4);
          auto a = cblc.u16(sub + 12 + std::size_t{j} * 4 + 2);
          auto b = cblc.u16(sub + 12 + (std::size_t{j} + 1) * 4 + 2);
          if (!g || !a || !b) return std::nullopt;
          if (*g == glyph) {
            if (*b < *a) return std::nullopt;
            start = *a, length = *b - *a;
            break;
          }
        }
        break;
      }
      // A list of glyphs whose images share one size; the place j in the list, not the glyph
      // number, gives the start.
      case 5: {
        auto size = cblc.u32(sub + 8);
        auto n = cblc.u32(sub + 20);
        if (!size || !n) return std::nullopt;
        for (std::uint32_t j = 0; j < *n; ++j) {
          auto g = cblc.u16(sub + 24 + std::size_t{j} * 2);
          if (!g) return std::nullopt;
          if (*g == glyph) {
            start = std::size_t{*size} * j, length = *size;
            break;
          }
        }
        break;
      }
      default:
        return std::nullopt;
    }
    if (!start) return std::nullopt;
    auto data = cbdt.sub(std::size_t{*image_offset} + *start, *length);
    if (!data) return std::nullopt;
    ByteReader d(*data);
    Located out;
    out.ppem = best_ppem;
    switch (*image_format) {
      case 17: {  // small metrics: height, width, bearingX, bearingY, advance
        auto h = d.u8(0);
        auto bx = d.u8(2), by = d.u8(3);
        auto len = d.u32(5);
        if (!h || !bx || !by || !len) return std::nullopt;
        auto png = d.sub(9, *len);
        if (!png) return std::nullopt;
        out.png = *png;
        // Bearings are signed bytes: 0xFB is -5. With a top bearing of 101 and a height of 128 the
        // bottom edge becomes -27, below the baseline.
        out.x = static_cast<std::int8_t>(*bx);
        // The bearing is the top edge; the image's y is its bottom edge.
        out.y = static_cast<std::int16_t>(static_cast<std::int8_t>(*by) - *h);
        return out;
      }
      case 18: {  // big metrics: height, width, horiBearingX, horiBearingY, ...
        auto h = d.u8(0);
        auto bx = d.u8(2), by = d.u8(3);
        auto len = d.u32(8);
        if (!h || !bx || !by || !len) return std::nullopt;
        auto png = d.sub(12, *len);
        if (!png) return std::nullopt;
        out.png = *png;
        out.x = static_cast<std::int8_t>(*bx);
        out.y = static_cast<std::int16_t>(static_cast<std::int8_t>(*by) - *h);
        return out;
      }
      case 19: {  // metrics in the index subtable (formats 2 and 5)
        if (*index_format != 2 && *index_format != 5) return std::nullopt;
        // The metrics follow the shared image size at sub + 8, so the CBDT record holds just a
        // length and the PNG.
        auto h = cblc.u8(sub + 12);
        auto bx = cblc.u8(sub + 14), by = cblc.u8(sub + 15);
        auto len = d.u32(0);
        if (!h || !bx || !by || !len) return std::nullopt;
        auto png = d.sub(4, *len);
        if (!png) return std::nullopt;
        out.png = *png;
        out.x = static_cast<std::int8_t>(*bx);
        out.y = static_cast<std::int16_t>(static_cast<std::int8_t>(*by) - *h);
        return out;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::span<const std::uint8_t> png) {
  static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // 24 bytes reach to the end of the IHDR height: 8 of signature, 4 of length, 4 of type and 4 for
  // each side.
  if (png.size() < 24 || std::memcmp(png.data(), sig, 8) != 0) return std::nullopt;
  ByteReader r(png);
  if (r.u32(12) != make_tag('I', 'H', 'D', 'R')) return std::nullopt;
  auto w = r.u32(16), h = r.u32(20);
  if (!w || !h) return std::nullopt;
  return std::pair{*w, *h};
}

std::optional<BitmapGlyph> read_bitmap_glyph(const fonts::FontFace& face, std::uint16_t glyph) {
  std::optional<Located> loc;
  const auto sbix = face.sfnt().table(make_tag('s', 'b', 'i', 'x'));
  if (sbix) {
    auto n = glyph_count(face);
    if (n) loc = from_sbix(*sbix, glyph, *n);
  } else {
    auto cblc = face.sfnt().table(make_tag('C', 'B', 'L', 'C'));
    auto cbdt = face.sfnt().table(make_tag('C', 'B', 'D', 'T'));
    if (cblc && cbdt) loc = from_cbdt(*cblc, *cbdt, glyph);
  }
  if (!loc || loc->ppem == 0) return std::nullopt;
  auto size = png_size(loc->png);
  if (!size || size->first == 0 || size->second == 0 || size->first > kMaxBitmapSide ||
      size->second > kMaxBitmapSide)
    return std::nullopt;
  BitmapGlyph out;
  // Copied, so the result does not depend on the font data staying alive.
  out.png.assign(loc->png.begin(), loc->png.end());
  out.width = size->first;
  out.height = size->second;
  out.x = loc->x;
  out.y = loc->y;
  out.pixels_per_em = loc->ppem;
  out.from_sbix = sbix.has_value();
  // The outline's control box, like the glyf header's; HarfBuzz's extents
  // would come from the bitmap itself.
  if (auto outline = read_glyph_outline(face, glyph)) {
    float x0 = INFINITY, y0 = INFINITY;
    for (const auto& s : outline->segments) {
      // Points carried by each verb: a cubic has two controls and an end, a quad one control and
      // an end, a close none.
      const int n = s.verb == fonts::OutlineSegment::Verb::Cubic  ? 3
                    : s.verb == fonts::OutlineSegment::Verb::Quad ? 2
                    : s.verb == fonts::OutlineSegment::Verb::Close ? 0
                                                                   : 1;
      for (int i = 0; i < n; ++i) {
        x0 = std::min(x0, s.p[2 * i]);
        y0 = std::min(y0, s.p[2 * i + 1]);
      }
    }
    // Still infinite when the outline has no points; x_min and y_min then stay unset.
    if (std::isfinite(x0) && std::isfinite(y0)) {
      out.x_min = saturating_round<std::int16_t>(x0);
      out.y_min = saturating_round<std::int16_t>(y0);
    }
  }
  return out;
}

}  // namespace vel::svg_text
