// From a chunk's spans to its glyph clusters: the per-element font cache, the
// combination of the spans' shapings and the grouping into clusters.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "svg_text/font_resolver.h"
#include "svg_text/glyphs.h"
#include "svg_text/text_element.h"

namespace vel::svg_text {

// The faces of one text element's spans, keyed by the whole font request.
class FontCache {
 public:
  // The face for the request, null when it was never resolved.
  std::shared_ptr<const ResolvedFont> find(const FontRequest& request) const;
  void insert(const FontRequest& request, std::shared_ptr<const ResolvedFont> font);
  std::size_t size() const { return entries_.size(); }

  // Selects and loads a face for every span request of the element. A request
  // that fails is not cached and is tried again at its next span.
  static FontCache for_element(const TextElement& element, const FontResolver& resolver, DatabaseHandle& db,
                               bool blink_metrics);

 private:
  std::vector<std::pair<FontRequest, std::shared_ptr<const ResolvedFont>>> entries_;
};

bool same_request(const FontRequest& a, const FontRequest& b);

// The chunk's glyphs: the first span with a face shapes the whole text, every
// later span with a face shapes it again and overwrites the glyphs of its own
// byte range; where the two shapings group the bytes differently, the
// smallest groups of clusters that cover the same bytes are swapped whole.
std::vector<Glyph> combine_span_glyphs(const TextChunk& chunk, const FontCache& cache, const FontResolver& resolver,
                                       DatabaseHandle& db);

// Groups glyphs with one byte index into clusters sized by the first span that
// contains them; glyphs outside every span are dropped.
std::vector<GlyphCluster> form_clusters(const TextChunk& chunk, const std::vector<Glyph>& glyphs);

inline std::vector<GlyphCluster> chunk_clusters(const TextChunk& chunk, const FontCache& cache,
                                                const FontResolver& resolver, DatabaseHandle& db) {
  return form_clusters(chunk, combine_span_glyphs(chunk, cache, resolver, db));
}

}  // namespace vel::svg_text
