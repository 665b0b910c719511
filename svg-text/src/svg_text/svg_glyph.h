// Glyph documents of the OpenType SVG table, made safe to inline into our own
// output document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "font_db/font_face.h"

namespace vel::svg_text {

// Caps for documents from user fonts.
inline constexpr std::size_t kMaxGlyphDocument = 8u << 20;  // after decompression
inline constexpr int kMaxUseDepth = 8;                       // use → use → … chains
inline constexpr std::size_t kMaxExpandedNodes = 100000;     // elements drawn, uses expanded

// The bytes of the first document record whose glyph range holds `glyph`,
// decompressed when gzip-compressed. Nothing without an SVG table, for an
// offset of 0, a record that leaves the table, or a broken or oversized
// compressed document.
std::optional<std::vector<std::uint8_t>> svg_glyph_document(const fonts::FontFace& face, std::uint16_t glyph);

// The glyph document as inlinable markup: a <g> with the SVG and XLink
// namespace declarations in place of the document's <svg> root (whose
// viewport would clip the glyph). Every id gets `id_prefix` and every
// reference to it follows; references to anything but a fragment of the
// document or a data: URL are removed. In a document shared by several
// glyphs, the elements "glyph{N}" of the other glyphs are moved into <defs>
// (still referenceable, never drawn). Nothing when the document does not
// parse, has use cycles, use chains deeper than kMaxUseDepth or expands to
// more than kMaxExpandedNodes elements.
std::optional<std::string> inline_glyph_document(std::span<const std::uint8_t> doc, std::uint16_t glyph,
                                                 std::string_view id_prefix);

// Inflates gzip data; nothing when it is damaged or inflates past `cap` bytes.
std::optional<std::vector<std::uint8_t>> gunzip(std::span<const std::uint8_t> data, std::size_t cap);

}  // namespace vel::svg_text
