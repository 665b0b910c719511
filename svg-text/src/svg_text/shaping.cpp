/*
 * Turns UTF-8 text into positioned glyphs. ICU cuts the text into bidirectional runs, HarfBuzz
 * shapes them one by one, and clusters are mapped back to byte offsets in the whole text. The
 * fallback path shapes the same text again with other faces and swaps in their glyphs where the
 * current ones have id 0. Byte offsets are the shared key: they let two shapings of one text be
 * matched cluster by cluster.
 */
#include "svg_text/shaping.h"

#include <hb.h>
#include <unicode/ubidi.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "font_db/font_face.h"
#include "svg_text/log.h"

namespace vel::svg_text {

namespace {

// UTF-16 copy of UTF-8 text with, per UTF-16 unit, the byte offset it came from.
struct Utf16 {
  std::vector<UChar> units;
  std::vector<std::size_t> byte_of;  // one more entry: the text length
};

// For "a", U+00E9 and U+1F600 the units are 0061 00E9 D83D DE00 and byte_of is 0 1 3 3 7. The
// extra last entry lets a half-open unit range that ends at the text's end be converted like the
// others.
Utf16 to_utf16(std::string_view text) {
  Utf16 out;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = char_at(text, i);
    std::size_t len = 1;
    unsigned char b = static_cast<unsigned char>(text[i]);
    // A U+FFFD result has two sources. When the bytes really spell EF BF BD it advances three
    // bytes; otherwise it is taken as an undecodable byte and advances one, so the loop moves on
    // for malformed input too.
    if (c != 0xFFFD || (b == 0xEF && text.substr(i, 3) == "\xEF\xBF\xBD")) {
      len = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    // Both halves of a surrogate pair get the same byte offset. U+1F600 leaves 0xF600 after the
    // subtraction, which gives 0xD83D and 0xDE00.
    if (c >= 0x10000) {
      out.units.push_back(static_cast<UChar>(0xD800 + ((c - 0x10000) >> 10)));
      out.byte_of.push_back(i);
      out.units.push_back(static_cast<UChar>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      out.byte_of.push_back(i);
    } else {
      out.units.push_back(static_cast<UChar>(c));
      out.byte_of.push_back(i);
    }
    i += len;
  }
  out.byte_of.push_back(text.size());
  return out;
}

struct Run {
  std::size_t start, end;  // bytes
  bool rtl;
};

struct BidiCloser {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};
using BidiPtr = std::unique_ptr<UBiDi, BidiCloser>;

// Visual runs of every paragraph, paragraphs in text order. Falls back to one
// left-to-right run when the analysis fails.
std::vector<Run> bidi_runs(std::string_view text) {
  std::vector<Run> runs;
  if (text.empty()) return runs;
  Utf16 u = to_utf16(text);
  UErrorCode err = U_ZERO_ERROR;
  BidiPtr para(ubidi_open());
  BidiPtr line(ubidi_open());
  // ICU takes a 32-bit signed length, so a longer text is kept as one run instead of being cut by
  // the cast below.
  if (!para || !line || u.units.size() > static_cast<std::size_t>(INT32_MAX)) {
    return {{0, text.size(), false}};
  }
  // UBIDI_LTR is passed as paragraph level 0: the base direction is fixed as left-to-right, not
  // detected from the first strong character.
  ubidi_setPara(para.get(), u.units.data(), static_cast<int32_t>(u.units.size()), UBIDI_LTR, nullptr, &err);
  if (U_FAILURE(err)) return {{0, text.size(), false}};
  const int32_t count = ubidi_countParagraphs(para.get());
  for (int32_t p = 0; p < count; ++p) {
    int32_t ps = 0, pe = 0;
    ubidi_getParagraphByIndex(para.get(), p, &ps, &pe, nullptr, &err);
    if (U_FAILURE(err)) return {{0, text.size(), false}};
    ubidi_setLine(para.get(), ps, pe, line.get(), &err);
    if (U_FAILURE(err)) return {{0, text.size(), false}};
    const int32_t n = ubidi_countRuns(line.get(), &err);
    if (U_FAILURE(err)) return {{0, text.size(), false}};
    for (int32_t r = 0; r < n; ++r) {
      int32_t start = 0, len = 0;
      UBiDiDirection dir = ubidi_getVisualRun(line.get(), r, &start, &len);
      // Run positions are relative to the line, so the paragraph start is added back. In a
      // paragraph that starts at unit 4, a run with start 2 and length 3 covers units 6 to 9, the
      // end excluded.
      std::size_t a = static_cast<std::size_t>(ps + start), b = static_cast<std::size_t>(ps + start + len);
      runs.push_back({u.byte_of[a], u.byte_of[b], dir == UBIDI_RTL});
    }
  }
  return runs;
}

struct BufferCloser {
  void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};

std::string hex_upper(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(c));
  return buf;
}

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

}  // namespace

std::optional<std::vector<Glyph>> shape_text_with_font(std::string_view text,
                                                       const std::shared_ptr<const ResolvedFont>& font,
                                                       bool small_caps, bool kerning, const FontDatabase& db) {
  if (!font) return std::nullopt;
  const fonts::FaceInfo* info = db.face(font->id);
  if (!info) return std::nullopt;
  auto face = fonts::FontFace::parse(info->data, info->index);
  if (!face) return std::nullopt;
  set_weight(*face, font->weight, font->blink_metrics);

  // HarfBuzz applies kern to horizontal text by default, so an entry is needed just to turn it
  // off, while smcp has to be asked for.
  std::vector<hb_feature_t> features;
  if (small_caps) features.push_back({HB_TAG('s', 'm', 'c', 'p'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  if (!kerning) features.push_back({HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});

  std::vector<Glyph> out;
  for (const Run& run : bidi_runs(text)) {
    if (run.end <= run.start) continue;
    std::string_view sub = text.substr(run.start, run.end - run.start);
    std::unique_ptr<hb_buffer_t, BufferCloser> buf(hb_buffer_create());
    // The buffer gets the run without its neighbours, so cluster values count bytes from the run's
    // start; run.start is added back when the glyph is built.
    hb_buffer_add_utf8(buf.get(), sub.data(), static_cast<int>(sub.size()), 0, static_cast<int>(sub.size()));
    hb_buffer_set_direction(buf.get(), run.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    // Fills in script and language from the run's characters. A direction that is already set is
    // kept, so the bidi analysis decides it.
    hb_buffer_guess_segment_properties(buf.get());
    hb_shape(face->hb_font(), buf.get(), features.data(), static_cast<unsigned>(features.size()));
    unsigned n = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buf.get(), &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf.get(), &n);
    for (unsigned i = 0; i < n; ++i) {
      std::size_t start = std::min<std::size_t>(infos[i].cluster, sub.size());
      std::size_t end = sub.size();
      // A cluster ends where the logically next one starts. Glyphs come in visual order, so that
      // is the following glyph in a left-to-right run and the preceding one in a right-to-left
      // run. Two 2-byte letters set right to left have clusters 2 and 0: the first glyph covers
      // bytes 2 to 4, the second 0 to 2. When glyphs share a cluster, one of them carries its
      // bytes and the others get length 0.
      if (!run.rtl && i + 1 < n) end = infos[i + 1].cluster;
      if (run.rtl && i > 0) end = infos[i - 1].cluster;
      end = std::clamp(end, start, sub.size());
      Glyph g;
      g.byte_index = run.start + start;
      g.cluster_length = end - start;
      g.text = std::string(sub.substr(start, end - start));
      g.id = static_cast<std::uint16_t>(infos[i].codepoint);
      g.x_offset = pos[i].x_offset;
      g.y_offset = pos[i].y_offset;
      g.x_advance = pos[i].x_advance;
      g.font = font;
      out.push_back(std::move(g));
    }
  }
  return out;
}

std::vector<Glyph> shape_with_fallback(std::string_view text, const std::shared_ptr<const ResolvedFont>& base,
                                       bool small_caps, bool kerning, const FontResolver& resolver,
                                       DatabaseHandle& db) {
  auto shape = [&](const std::shared_ptr<const ResolvedFont>& f) {
    return shape_text_with_font(text, f, small_caps, kerning, *db).value_or(std::vector<Glyph>{});
  };
  // Missing glyphs drive the search below. A base face that cannot be shaped gives no glyphs at
  // all, hence an empty result without a fallback attempt.
  std::vector<Glyph> glyphs = shape(base);
  if (!base) return glyphs;
  std::vector<FaceId> used{base->id};
  std::vector<char32_t> no_fallback;
  auto refused = [&](char32_t c) { return std::find(no_fallback.begin(), no_fallback.end(), c) != no_fallback.end(); };

  // Every pass adds a face to `used` or a character to `no_fallback`; the cap
  // holds even when a selector breaks that rule.
  std::size_t distinct = 0;
  {
    std::vector<char32_t> seen;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
      char32_t c = char_at(text, i);
      if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    }
    distinct = seen.size();
  }
  // With 3 faces in the database and 2 distinct characters the loop runs at most 6 passes.
  const std::size_t cap = (db ? db->len() : 0) + distinct + 1;

  for (std::size_t pass = 0; pass < cap; ++pass) {
    std::optional<char32_t> missing;
    for (const Glyph& g : glyphs) {
      if (g.id != 0) continue;
      char32_t c = char_at(text, g.byte_index);
      if (!refused(c)) {
        missing = c;
        break;
      }
    }
    if (!missing) break;
    std::optional<FaceId> face = resolver.fallback_selector ? resolver.fallback_selector(*missing, used, base->weight, db)
                                                            : std::nullopt;
    std::shared_ptr<const ResolvedFont> fb;
    if (face) fb = load_font(*db, *face, base->weight, base->blink_metrics);
    // A character without a usable face is refused for good: its glyph keeps id 0, later passes
    // look past it, and it is reported at the end.
    if (!fb) {
      no_fallback.push_back(*missing);
      continue;
    }
    std::vector<Glyph> fb_glyphs = shape(fb);
    // Remembers the selector's answers for this pass, so it is asked at most once per character.
    // The entry for the character that led to this face is already known.
    std::map<char32_t, std::optional<FaceId>> memo{{*missing, fb->id}};
    std::vector<std::size_t> marks;
    for (const ClusterSpan& cs : cluster_spans(glyphs)) {
      bool has_missing = false;
      for (std::size_t g = cs.glyph_start; g < cs.glyph_end; ++g) has_missing = has_missing || glyphs[g].id == 0;
      if (!has_missing) continue;
      char32_t c = char_at(text, cs.byte_start);
      std::optional<FaceId> choice;
      if (auto it = memo.find(c); it != memo.end()) {
        choice = it->second;
      } else {
        if (!refused(c) && resolver.fallback_selector) choice = resolver.fallback_selector(c, used, base->weight, db);
        memo.emplace(c, choice);
      }
      // A cluster is taken over just when the selector picks this same face for its first
      // character. One that gets another answer waits for a later pass.
      if (choice && *choice == fb->id) marks.push_back(cs.byte_start);
    }
    glyphs = merge_fallback_clusters(glyphs, fb_glyphs, marks);
    // Recorded even if the face turned out to lack the glyph; otherwise the next pass could be
    // offered the same face again.
    used.push_back(fb->id);
  }
  for (const Glyph& g : glyphs) {
    if (g.id != 0) continue;
    char32_t c = char_at(text, g.byte_index);
    log_warning("No fonts with a " + utf8(c) + "/U+" + hex_upper(c) + " character were found.");
  }
  return glyphs;
}

}  // namespace vel::svg_text
