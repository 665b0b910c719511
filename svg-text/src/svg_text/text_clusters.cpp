/*
 * Turns a text chunk into glyph clusters in three steps that share byte offsets into the chunk
 * text. A cache of faces is built per element first, because the later steps only look faces up.
 * Each span with a face then shapes the whole chunk, and the results are merged cluster by cluster
 * into one glyph list. Finally that list is cut into clusters, each scaled by the font size of the
 * span that holds its first byte.
 */
#include "svg_text/text_clusters.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "svg_text/shaping.h"

namespace vel::svg_text {

// Size, small caps and kerning live in the span, not in the request, so spans that differ only in
// those share one cached face.
bool same_request(const FontRequest& a, const FontRequest& b) {
  return a.families == b.families && a.weight == b.weight && a.stretch == b.stretch && a.style == b.style;
}

std::shared_ptr<const ResolvedFont> FontCache::find(const FontRequest& request) const {
  for (const auto& [key, font] : entries_) {
    if (same_request(key, request)) return font;
  }
  return nullptr;
}

// Replaces the face of an equal request instead of appending, so keys stay unique and the first
// match in find is the only one.
void FontCache::insert(const FontRequest& request, std::shared_ptr<const ResolvedFont> font) {
  for (auto& [key, value] : entries_) {
    if (same_request(key, request)) {
      value = std::move(font);
      return;
    }
  }
  entries_.emplace_back(request, std::move(font));
}

FontCache FontCache::for_element(const TextElement& element, const FontResolver& resolver, DatabaseHandle& db,
                                 bool blink_metrics) {
  FontCache cache;
  // Without a database the cache stays empty, and combine_span_glyphs then yields no glyphs.
  if (!db) return cache;
  for (const TextChunk& chunk : element.chunks) {
    for (const TextSpan& span : chunk.spans) {
      if (cache.find(span.font)) continue;
      if (!resolver.font_selector) continue;
      std::optional<FaceId> face = resolver.font_selector(span.font, db);
      if (!face) continue;
      auto font = load_font(*db, *face, span.font.weight, blink_metrics);
      if (font) cache.insert(span.font, std::move(font));
    }
  }
  return cache;
}

namespace {

// Replaces, inside the span, each cluster of `old` by the cluster of `fresh`
// that starts at the same byte. Where the two shapings cut the text
// differently (a ligature in one of them), the smallest group of clusters of
// each that covers the same bytes is replaced as a whole, so that no glyph of
// a neighbouring character is lost or drawn twice.
std::vector<Glyph> overwrite(const std::vector<Glyph>& old, const std::vector<Glyph>& fresh, const TextSpan& span) {
  const std::vector<ClusterSpan> olds = cluster_spans(old);
  const std::vector<ClusterSpan> news = cluster_spans(fresh);
  // Marks new clusters already copied out, so none is emitted twice even when several old clusters
  // start at the same byte.
  std::vector<bool> taken(news.size(), false);
  std::vector<bool> in_group(news.size(), false);
  // New clusters by byte start, for the lookups below.
  std::vector<std::size_t> by_start(news.size());
  for (std::size_t k = 0; k < news.size(); ++k) by_start[k] = k;
  // Clusters stand in visual order, where byte starts need not ascend, but the binary search needs
  // them sorted. The stable sort keeps visual order among equal starts.
  std::stable_sort(by_start.begin(), by_start.end(),
                   [&](std::size_t a, std::size_t b) { return news[a].byte_start < news[b].byte_start; });
  auto from_byte = [&](std::size_t byte) {
    return std::lower_bound(by_start.begin(), by_start.end(), byte,
                            [&](std::size_t k, std::size_t b) { return news[k].byte_start < b; });
  };
  std::vector<Glyph> out;
  out.reserve(old.size());
  auto copy = [&](const std::vector<Glyph>& from, const ClusterSpan& cs) {
    out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(cs.glyph_start),
               from.begin() + static_cast<std::ptrdiff_t>(cs.glyph_end));
  };
  std::size_t i = 0;
  while (i < olds.size()) {
    const ClusterSpan& o = olds[i];
    std::optional<std::size_t> first;
    if (span.start <= o.byte_start && o.byte_start < span.end) {
      for (auto it = from_byte(o.byte_start); it != by_start.end() && news[*it].byte_start == o.byte_start; ++it) {
        if (!taken[*it]) {
          first = *it;
          break;
        }
      }
    }
    // Outside the span, or with no unused new cluster starting at this byte, the old glyphs stay.
    if (!first) {
      copy(old, o);
      ++i;
      continue;
    }
    const std::size_t lo = o.byte_start;
    std::size_t hi = std::max(o.byte_end, news[*first].byte_end);
    std::vector<std::size_t> group{*first};
    in_group[*first] = true;
    std::size_t old_end = i + 1;
    // Each side can push the end further, so both are rescanned until neither grows. With old
    // clusters 0-2 and 2-3 and new ones 0-1 and 1-3, hi starts at 2, the new 1-3 raises it to 3,
    // and that pulls in the old 2-3. The group may reach past the span's end, since only its first
    // cluster is tested against the span.
    for (bool grew = true; grew;) {
      grew = false;
      while (old_end < olds.size() && lo <= olds[old_end].byte_start && olds[old_end].byte_start < hi) {
        hi = std::max(hi, olds[old_end].byte_end);
        ++old_end;
        grew = true;
      }
      for (auto it = from_byte(lo); it != by_start.end() && news[*it].byte_start < hi; ++it) {
        if (taken[*it] || in_group[*it]) continue;
        in_group[*it] = true;
        group.push_back(*it);
        hi = std::max(hi, news[*it].byte_end);
        grew = true;
      }
    }
    // The new glyphs keep their own (visual) order.
    std::sort(group.begin(), group.end());
    for (std::size_t k : group) {
      in_group[k] = false;
      taken[k] = true;
      copy(fresh, news[k]);
    }
    i = old_end;
  }
  return out;
}

}  // namespace

std::vector<Glyph> combine_span_glyphs(const TextChunk& chunk, const FontCache& cache, const FontResolver& resolver,
                                       DatabaseHandle& db) {
  std::vector<Glyph> glyphs;
  bool first = true;
  for (const TextSpan& span : chunk.spans) {
    auto font = cache.find(span.font);
    // Text of a span without a face keeps the glyphs of the other spans' shapings.
    if (!font) continue;
    // Shaping the full text, not just the span's part, keeps the byte offsets of all shapings
    // comparable, which overwrite relies on.
    std::vector<Glyph> shaped = shape_with_fallback(chunk.text, font, span.small_caps, span.kerning, resolver, db);
    if (first) {
      glyphs = std::move(shaped);
      first = false;
    } else {
      glyphs = overwrite(glyphs, shaped, span);
    }
  }
  return glyphs;
}

std::vector<GlyphCluster> form_clusters(const TextChunk& chunk, const std::vector<Glyph>& glyphs) {
  std::vector<GlyphCluster> out;
  for (const ClusterSpan& cs : cluster_spans(glyphs)) {
    const TextSpan* span = nullptr;
    for (const TextSpan& s : chunk.spans) {
      // A cluster that straddles two spans belongs to the one holding its first byte.
      if (s.start <= cs.byte_start && cs.byte_start < s.end) {
        span = &s;
        break;
      }
    }
    if (!span) continue;
    const float size = span->font_size;
    GlyphCluster c;
    c.byte_index = cs.byte_start;
    c.codepoint = char_at(chunk.text, cs.byte_start);
    float x = 0;
    bool metrics_set = false;
    for (std::size_t i = cs.glyph_start; i < cs.glyph_end; ++i) {
      const Glyph& g = glyphs[i];
      if (!g.font || g.font->units_per_em == 0) continue;
      const float scale = g.font->scale(size);
      // Ascent and descent come from the first usable glyph, even if fallback gave later ones
      // another font.
      if (!metrics_set) {
        c.ascent = static_cast<float>(g.font->ascent) * scale;
        c.descent = static_cast<float>(g.font->descent) * scale;
        metrics_set = true;
      }
      const float w = static_cast<float>(g.x_advance) * scale;
      // The width is the widest single advance, not the sum: scaled advances of 6 and 2 give 6.
      c.width = c.glyphs.empty() ? w : std::max(c.width, w);
      PositionedGlyph p;
      // Offsets and the running x stay in font units; the size and units per em stored alongside
      // allow scaling later.
      p.glyph_transform =
          Transform::translate(x + static_cast<float>(g.x_offset), static_cast<float>(g.y_offset));
      p.font_size = size;
      p.units_per_em = g.font->units_per_em;
      p.id = g.id;
      p.text = g.text;
      p.font = g.font->id;
      p.weight = g.font->weight;
      p.blink_metrics = g.font->blink_metrics;
      c.glyphs.push_back(std::move(p));
      x += static_cast<float>(g.x_advance);
    }
    c.advance = c.width;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace vel::svg_text
