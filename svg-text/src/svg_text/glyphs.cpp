/*
 * Places bitmap glyphs, groups shaped glyphs into byte clusters and swaps clusters marked by the
 * caller for those of a fallback shaping. merge_fallback_clusters runs both shapings through
 * cluster_spans, cuts the text where both have a cluster boundary, and picks base or fallback for
 * each such section. The functions share no state, and char_at works on raw UTF-8 by itself.
 */
#include "svg_text/glyphs.h"

#include <algorithm>

namespace vel::svg_text {

Transform PositionedGlyph::sbix_transform(float x, float y, float x_min, float y_min, float pixels_per_em,
                                          float height) const {
  float upem = static_cast<float>(units_per_em);
  float shift_x = font_size * (-x_min / upem);
  // A zero y_min means the bitmap carries no baseline offset; a fixed share of
  // the size keeps it on the baseline like the preview.
  float shift_y = near_zero(y_min) ? 0.128f * font_size : font_size * (-y_min / upem);
  float s = font_size / pixels_per_em;
  // The steps run as written: the bitmap offset is in bitmap pixels and must come before the
  // scale, while the shifts are already in user units and come after it. With y 0, height 64,
  // pixels_per_em 64 and font_size 16, the top edge goes to -64 and then to -16, before the
  // shifts.
  return Transform::translate(x, -y - height)
      .then(Transform::scale(s, s))
      .then(Transform::translate(shift_x, shift_y))
      .then(glyph_transform)
      .then(cluster_transform)
      .then(span_transform);
}

std::vector<ClusterSpan> cluster_spans(const std::vector<Glyph>& glyphs) {
  std::vector<ClusterSpan> out;
  std::size_t i = 0;
  while (i < glyphs.size()) {
    std::size_t j = i;
    std::size_t len = 0;
    while (j < glyphs.size() && glyphs[j].byte_index == glyphs[i].byte_index) {
      // Takes the longest length because glyphs of one cluster may carry 0: lengths 0 and 3 at
      // byte 5 give bytes [5, 8).
      len = std::max(len, glyphs[j].cluster_length);
      ++j;
    }
    out.push_back({i, j, glyphs[i].byte_index, glyphs[i].byte_index + len});
    i = j;
  }
  return out;
}

namespace {

std::vector<std::size_t> boundaries(const std::vector<ClusterSpan>& spans) {
  std::vector<std::size_t> b;
  b.reserve(spans.size() * 2);
  for (const auto& s : spans) {
    b.push_back(s.byte_start);
    b.push_back(s.byte_end);
  }
  std::sort(b.begin(), b.end());
  b.erase(std::unique(b.begin(), b.end()), b.end());
  return b;
}

struct Extent {
  bool contiguous;
  std::size_t start, end;
};

Extent extent(const std::vector<ClusterSpan>& spans, std::size_t from, std::size_t to) {
  std::size_t sum = 0, lo = SIZE_MAX, hi = 0;
  for (std::size_t i = from; i < to; ++i) {
    sum += spans[i].byte_end - spans[i].byte_start;
    lo = std::min(lo, spans[i].byte_start);
    hi = std::max(hi, spans[i].byte_end);
  }
  // Clusters may come in any order. [2, 5) and [0, 2) add up to 5 = 5 - 0, while [0, 2) and [3, 5)
  // give 4 against 5 and so have a hole.
  return {sum == hi - lo, lo, hi};
}

}  // namespace

std::vector<Glyph> merge_fallback_clusters(const std::vector<Glyph>& base, const std::vector<Glyph>& fallback,
                                           const std::vector<std::size_t>& marks) {
  const auto bc = cluster_spans(base);
  const auto fc = cluster_spans(fallback);
  const auto bb = boundaries(bc);
  std::vector<std::size_t> common;
  for (std::size_t p : boundaries(fc)) {
    if (std::binary_search(bb.begin(), bb.end(), p)) common.push_back(p);
  }
  // A section number is the count of shared boundaries at or before p. Base clusters [0, 1), [1,
  // 2), [2, 3) and fallback clusters [0, 2), [2, 3) share 0, 2 and 3, so bytes 0 and 1 fall in
  // section 1, and two base clusters are weighed together against one fallback cluster.
  auto section = [&](std::size_t p) {
    return static_cast<std::size_t>(std::upper_bound(common.begin(), common.end(), p) - common.begin());
  };
  std::vector<std::size_t> sorted_marks = marks;
  std::sort(sorted_marks.begin(), sorted_marks.end());

  std::vector<Glyph> out;
  out.reserve(base.size());
  std::size_t i = 0;
  while (i < bc.size()) {
    const std::size_t s = section(bc[i].byte_start);
    std::size_t j = i;
    bool all_marked = true;
    while (j < bc.size() && section(bc[j].byte_start) == s) {
      all_marked = all_marked && std::binary_search(sorted_marks.begin(), sorted_marks.end(), bc[j].byte_start);
      ++j;
    }
    bool take = false;
    std::size_t k = 0, m = 0;
    if (all_marked) {
      while (k < fc.size() && section(fc[k].byte_start) != s) ++k;
      if (k < fc.size()) {
        m = k;
        while (m < fc.size() && section(fc[m].byte_start) == s) ++m;
        Extent be = extent(bc, i, j), fe = extent(fc, k, m);
        take = be.contiguous && fe.contiguous && be.start == fe.start && be.end == fe.end;
        // One missing glyph in the run keeps the base glyphs for the whole section.
        for (std::size_t g = fc[k].glyph_start; take && g < fc[m - 1].glyph_end; ++g) {
          if (fallback[g].id == 0) take = false;
        }
      }
    }
    if (take) {
      out.insert(out.end(), fallback.begin() + static_cast<std::ptrdiff_t>(fc[k].glyph_start),
                 fallback.begin() + static_cast<std::ptrdiff_t>(fc[m - 1].glyph_end));
    } else {
      out.insert(out.end(), base.begin() + static_cast<std::ptrdiff_t>(bc[i].glyph_start),
                 base.begin() + static_cast<std::ptrdiff_t>(bc[j - 1].glyph_end));
    }
    i = j;
  }
  return out;
}

char32_t char_at(std::string_view text, std::size_t byte) {
  if (byte >= text.size()) return 0;
  auto u = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c0 = u(byte);
  if (c0 < 0x80) return c0;
  int n;
  char32_t cp, min;
  if ((c0 & 0xE0) == 0xC0) { n = 1; cp = c0 & 0x1F; min = 0x80; }
  else if ((c0 & 0xF0) == 0xE0) { n = 2; cp = c0 & 0x0F; min = 0x800; }
  else if ((c0 & 0xF8) == 0xF0) { n = 3; cp = c0 & 0x07; min = 0x10000; }
  else return 0xFFFD;
  if (text.size() - byte <= static_cast<std::size_t>(n)) return 0xFFFD;  // truncated
  for (int i = 1; i <= n; ++i) {
    unsigned char ci = u(byte + static_cast<std::size_t>(i));
    if ((ci & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (ci & 0x3F);
  }
  // min rejects overlong forms: C0 80 decodes to 0, below 0x80. Surrogates and values past
  // 0x10FFFF count as malformed too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

}  // namespace vel::svg_text
