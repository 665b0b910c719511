// Shaped glyphs, their clusters and the merge of fallback glyphs into a base shaping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "svg_text/font_resolver.h"
#include "svg_text/geometry.h"

namespace vel::svg_text {

// One glyph as the shaper produced it. `byte_index` is the start of its cluster in
// the chunk text; all but the last glyph of a multi-glyph cluster have length 0.
struct Glyph {
  std::size_t byte_index = 0;
  std::size_t cluster_length = 0;
  std::string text;
  std::uint16_t id = 0;  // 0: missing
  std::int32_t x_offset = 0;
  std::int32_t y_offset = 0;
  std::int32_t x_advance = 0;
  std::shared_ptr<const ResolvedFont> font;
};

// One glyph ready for outlining. Its outline goes through glyph_transform, the
// scale font_size / units_per_em, a y flip, cluster_transform and span_transform.
struct PositionedGlyph {
  Transform glyph_transform;
  Transform cluster_transform;
  Transform span_transform;
  float font_size = 0;
  std::uint16_t units_per_em = 0;
  std::uint16_t id = 0;
  std::string text;
  FaceId font{};
  std::uint16_t weight = 400;
  bool blink_metrics = false;

  // Placement of an sbix bitmap (pixel coordinates, y down) in user space.
  Transform sbix_transform(float x, float y, float x_min, float y_min, float pixels_per_em,
                           float height) const;
};

struct GlyphCluster {
  std::size_t byte_index = 0;
  char32_t codepoint = 0;
  float width = 0;
  float advance = 0;
  float ascent = 0;
  float descent = 0;
  bool has_relative_shift = false;
  Transform transform;
  Transform path_transform;
  std::vector<PositionedGlyph> glyphs;
  bool visible = true;
};

// A run of consecutive glyphs with one byte index: glyphs [glyph_start, glyph_end)
// covering bytes [byte_start, byte_end).
struct ClusterSpan {
  std::size_t glyph_start = 0, glyph_end = 0;
  std::size_t byte_start = 0, byte_end = 0;
  friend bool operator==(const ClusterSpan&, const ClusterSpan&) = default;
};

std::vector<ClusterSpan> cluster_spans(const std::vector<Glyph>& glyphs);

// Replaces groups of marked base clusters by the fallback glyphs of the same bytes,
// when both shapings agree on the group's byte extent and the fallback has no
// missing glyph there.
std::vector<Glyph> merge_fallback_clusters(const std::vector<Glyph>& base, const std::vector<Glyph>& fallback,
                                           const std::vector<std::size_t>& marks);

// The character that starts at `byte` of UTF-8 `text`; U+FFFD for malformed bytes,
// 0 past the end.
char32_t char_at(std::string_view text, std::size_t byte);

}  // namespace vel::svg_text
