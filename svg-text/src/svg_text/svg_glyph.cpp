/*
 * Extracts the SVG document a font holds for a glyph and turns it into markup that can be embedded
 * in another document. The table lookup yields XML bytes, unpacked when gzipped; a second step
 * parses them, edits the tree in place and serialises its root. The edits depend on their order:
 * nodes are dropped before ids are indexed, and the index holds the original ids, so hiding other
 * glyphs and measuring expanded uses come before ids and references get the prefix. A failed step
 * gives no result instead of partial markup.
 */
#include "svg_text/svg_glyph.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <unordered_map>

#include "common/byte_reader.h"
#include "font_db/sfnt.h"
#include "svg_text/constants.h"

namespace vel::svg_text {

namespace {

using fonts::make_tag;

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

std::string_view name_of(const xmlNode* n) { return n->name ? reinterpret_cast<const char*>(n->name) : ""; }

std::string text_of(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

const xmlChar* x(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

std::string attr_value(xmlAttr* a) {
  // The last argument asks for entity references to be replaced by their text. An empty attribute
  // can yield null, which text_of turns into an empty string.
  xmlChar* v = xmlNodeListGetString(a->doc, a->children, 1);
  std::string s = text_of(v);
  xmlFree(v);
  return s;
}

// url(...) references: fragments get the prefix, anything else becomes none.
std::string rewrite_urls(std::string_view v, std::string_view prefix) {
  // With the prefix "p-", url( "#a" ) becomes url(#p-a) and url(a.png) becomes none. Quotes and
  // inner blanks are not carried over. An unterminated url( consumes the rest of the value.
  std::string out;
  std::size_t i = 0;
  while (true) {
    const std::size_t at = v.find("url(", i);
    if (at == std::string_view::npos) {
      out.append(v.substr(i));
      return out;
    }
    out.append(v.substr(i, at - i));
    std::size_t p = at + 4;
    while (p < v.size() && (v[p] == ' ' || v[p] == '\t')) ++p;
    char quote = 0;
    if (p < v.size() && (v[p] == '"' || v[p] == '\'')) quote = v[p++];
    const std::size_t start = p;
    while (p < v.size() && v[p] != ')' && (quote == 0 || v[p] != quote)) ++p;
    std::string_view target = v.substr(start, p - start);
    while (!target.empty() && (target.back() == ' ' || target.back() == '\t')) target.remove_suffix(1);
    if (quote && p < v.size()) ++p;
    while (p < v.size() && v[p] != ')') ++p;
    if (p < v.size()) ++p;  // ')'
    if (!target.empty() && target[0] == '#') {
      out += "url(#";
      out += prefix;
      out += target.substr(1);
      out += ")";
    } else {
      out += "none";
    }
    i = p;
  }
}

// Accepts "glyph" followed by one or more decimal digits: "glyph12" passes, "glyph" and "glyph1a"
// do not.
bool is_glyph_id(std::string_view id) {
  if (id.size() <= 5 || id.substr(0, 5) != "glyph") return false;
  for (char c : id.substr(5))
    if (c < '0' || c > '9') return false;
  return true;
}

class Sanitizer {
 public:
  Sanitizer(xmlDoc* doc, std::string_view prefix) : doc_(doc), prefix_(prefix) {}

  bool run(std::uint16_t glyph) {
    xmlNode* root = xmlDocGetRootElement(doc_);
    if (!root || name_of(root) != "svg") return false;
    strip(root);
    // Must follow strip, which frees nodes: the index stores raw node pointers.
    collect_ids(root);
    hide_other_glyphs(root, "glyph" + std::to_string(glyph));
    std::unordered_map<xmlNode*, Cost> memo;
    std::unordered_map<xmlNode*, bool> active;
    auto total = cost(root, 0, memo, active);
    // Refuses before anything is renamed, since cost looks up href targets by their original ids.
    if (!total || total->nodes > kMaxExpandedNodes) return false;
    rewrite(root);
    make_group(root);
    return true;
  }

 private:
  struct Cost {
    std::size_t nodes = 0;
    int depth = 0;
  };

  // Drops what must never reach the output: DTDs, entity references (their
  // definitions do not travel with the markup), processing instructions and
  // scripts, and style sheets that import others.
  void strip(xmlNode* node) {
    // The successor is read first because the current node may be unlinked and freed.
    for (xmlNode* c = node->children; c;) {
      xmlNode* next = c->next;
      bool drop = c->type == XML_ENTITY_REF_NODE || c->type == XML_DTD_NODE || c->type == XML_PI_NODE ||
                  c->type == XML_XINCLUDE_START || c->type == XML_XINCLUDE_END;
      if (c->type == XML_ELEMENT_NODE) {
        const auto n = name_of(c);
        if (n == "script") drop = true;
        if (n == "style") {
          xmlChar* t = xmlNodeGetContent(c);
          const std::string css = text_of(t);
          xmlFree(t);
          if (css.find("@import") != std::string::npos) {
            drop = true;
          } else {
            const std::string safe = rewrite_urls(css, prefix_);
            // The content is cleared and then appended as raw text. Passing the CSS to
            // xmlNodeSetContent would have it parsed for entity references, so a bare & would not
            // survive as written.
            xmlNodeSetContent(c, nullptr);
            xmlNodeAddContentLen(c, x(safe.c_str()), static_cast<int>(safe.size()));
          }
        }
      }
      if (drop) {
        xmlUnlinkNode(c);
        xmlFreeNode(c);
      } else if (c->type == XML_ELEMENT_NODE) {
        strip(c);
      }
      c = next;
    }
  }

  void collect_ids(xmlNode* node) {
    for (xmlNode* c = node; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (xmlChar* id = xmlGetNoNsProp(c, x("id"))) {
        // emplace keeps the first element in document order when an id occurs twice.
        ids_.emplace(text_of(id), c);
        xmlFree(id);
      }
      collect_ids(c->children);
      // The walk goes along siblings, so it has to stop at the root, or nodes beside the root
      // would be visited as well.
      if (c == xmlDocGetRootElement(doc_)) break;
    }
  }

  static bool inside_defs(xmlNode* n) {
    for (xmlNode* p = n->parent; p && p->type == XML_ELEMENT_NODE; p = p->parent)
      if (name_of(p) == "defs") return true;
    return false;
  }

  // Moves the other glyphs of a shared document into a defs element, where they are not drawn but
  // can still be referenced. If glyph 5 is asked for, "glyph7" moves and "glyph5" stays. The root
  // is excluded because it cannot be moved into its own child.
  void hide_other_glyphs(xmlNode* root, const std::string& target) {
    std::vector<xmlNode*> others;
    for (auto& [id, node] : ids_)
      if (id != target && is_glyph_id(id) && node != root && !inside_defs(node)) others.push_back(node);
    if (others.empty()) return;
    xmlNode* defs = xmlNewDocNode(doc_, root->ns, x("defs"), nullptr);
    if (root->children) xmlAddPrevSibling(root->children, defs);
    else xmlAddChild(root, defs);
    for (xmlNode* n : others) {
      // If "glyph7" contains "glyph8" and moves first, "glyph8" is already inside defs and keeps
      // its place in its parent.
      if (inside_defs(n)) continue;  // moved along with an ancestor already
      xmlUnlinkNode(n);
      xmlAddChild(defs, n);
    }
  }

  static std::optional<std::string> href_of(xmlNode* n) {
    // Compares the local name, so both href and xlink:href match and the first one wins. The cast
    // relies on libxml2 giving attributes and nodes the same leading fields, name among them.
    for (xmlAttr* a = n->properties; a; a = a->next)
      if (name_of(reinterpret_cast<xmlNode*>(a)) == "href") return attr_value(a);
    return std::nullopt;
  }

  // Elements drawn when `node` is drawn, uses expanded, and the deepest use
  // chain below it. Nothing for a use cycle or a chain deeper than allowed.
  std::optional<Cost> cost(xmlNode* node, int level, std::unordered_map<xmlNode*, Cost>& memo,
                           std::unordered_map<xmlNode*, bool>& active) {
    // The stored depth counts from the node itself, so the level at which it is reached now has to
    // be added again. A subtree that fits near the root can be too deep at the end of a longer use
    // chain.
    if (auto it = memo.find(node); it != memo.end()) {
      if (level + it->second.depth > kMaxUseDepth) return std::nullopt;
      return it->second;
    }
    if (active[node]) return std::nullopt;  // cycle
    active[node] = true;
    // A group of three shapes costs 4 nodes at depth 0, and a use of it 5 at depth 1. A group with
    // two such uses costs 1 + 5 + 5 = 11, still at depth 1.
    Cost total{1, 0};
    if (name_of(node) == "use") {
      auto href = href_of(node);
      if (href && !href->empty() && (*href)[0] == '#') {
        auto it = ids_.find(href->substr(1));
        if (it != ids_.end()) {
          if (level + 1 > kMaxUseDepth) return std::nullopt;
          auto sub = cost(it->second, level + 1, memo, active);
          if (!sub) return std::nullopt;
          total.nodes += sub->nodes;
          total.depth = sub->depth + 1;
        }
      }
    }
    // Children of defs are counted too, so the total can exceed what is drawn. Checking the limit
    // after each child keeps the sum from growing far past it.
    for (xmlNode* c = node->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      auto sub = cost(c, level, memo, active);
      if (!sub) return std::nullopt;
      total.nodes += sub->nodes;
      total.depth = std::max(total.depth, sub->depth);
      if (total.nodes > kMaxExpandedNodes) return std::nullopt;
    }
    // Cleared once the subtree is done, so two uses of one target are not taken for a cycle. The
    // early returns leave it set, which does not matter because they end the whole run.
    active[node] = false;
    memo.emplace(node, total);
    return total;
  }

  void rewrite(xmlNode* node) {
    for (xmlNode* c = node; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      // The next attribute is read first because the current one may be removed.
      for (xmlAttr* a = c->properties; a;) {
        xmlAttr* next = a->next;
        const std::string name(name_of(reinterpret_cast<xmlNode*>(a)));
        const std::string value = attr_value(a);
        if (name == "id" && !a->ns) {
          xmlSetProp(c, x("id"), x((prefix_ + value).c_str()));
        } else if (name == "href") {
          // With the prefix "p-", "#a" becomes "#p-a", in step with the renamed ids. Embedded
          // data: values stay as they are, and other targets lose the attribute.
          if (!value.empty() && value[0] == '#') {
            xmlSetNsProp(c, a->ns, x("href"), x(("#" + prefix_ + value.substr(1)).c_str()));
          } else if (value.rfind("data:", 0) != 0) {
            xmlRemoveProp(a);
          }
        } else if (name.size() > 2 && name[0] == 'o' && name[1] == 'n') {
          xmlRemoveProp(a);  // event handlers
        } else if (value.find("url(") != std::string::npos) {
          // Covers presentation attributes such as fill and clip-path as well as style, wherever
          // the value holds a url( reference.
          xmlSetNsProp(c, a->ns, a->name, x(rewrite_urls(value, prefix_).c_str()));
        }
        a = next;
      }
      rewrite(c->children);
      if (c == xmlDocGetRootElement(doc_)) break;
    }
  }

  // The root becomes a plain group: an inner <svg> would open a viewport and
  // clip everything above the baseline (negative y).
  void make_group(xmlNode* root) {
    xmlNodeSetName(root, x("g"));
    for (const char* n : {"width", "height", "viewBox", "x", "y", "preserveAspectRatio", "version", "baseProfile",
                          "zoomAndPan"})
      if (xmlAttr* a = xmlHasProp(root, x(n))) xmlRemoveProp(a);
    bool has_default = false, has_xlink = false;
    for (xmlNs* ns = root->nsDef; ns; ns = ns->next) {
      if (!ns->prefix) has_default = true;
      if (ns->href && std::strcmp(reinterpret_cast<const char*>(ns->href), kXlinkNs) == 0) has_xlink = true;
    }
    // The fragment is serialised on its own, so the root has to declare the namespaces itself. A
    // root that already has a namespace keeps it and merely gains the default declaration.
    if (!has_default) {
      xmlNs* ns = xmlNewNs(root, x(kSvgNs), nullptr);
      if (!root->ns) xmlSetNs(root, ns);
    }
    // A prefix can be declared once per element, so xlink is added just when the namespace is not
    // declared and the prefix is free.
    if (!has_xlink && !xmlSearchNs(doc_, root, x("xlink"))) xmlNewNs(root, x(kXlinkNs), x("xlink"));
  }

  xmlDoc* doc_;
  std::string prefix_;
  std::unordered_map<std::string, xmlNode*> ids_;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> gunzip(std::span<const std::uint8_t> data, std::size_t cap) {
  z_stream s{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of a zlib
  // wrapper.
  if (inflateInit2(&s, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  std::vector<std::uint8_t> out;
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), UINT32_MAX));
  int rc = Z_OK;
  std::uint8_t chunk[65536];
  while (rc != Z_STREAM_END) {
    s.next_out = chunk;
    s.avail_out = sizeof chunk;
    rc = inflate(&s, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const std::size_t got = sizeof chunk - s.avail_out;
    // Tested before the append, so the output never grows beyond cap; a document of exactly cap
    // bytes is accepted.
    if (out.size() + got > cap) {
      rc = Z_MEM_ERROR;
      break;
    }
    out.insert(out.end(), chunk, chunk + got);
    if (rc == Z_OK && got == 0 && s.avail_in == 0) {
      rc = Z_DATA_ERROR;  // truncated
      break;
    }
  }
  inflateEnd(&s);
  // Output counts just when the end of the gzip stream was reached; whatever was unpacked before
  // an error is discarded.
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> svg_glyph_document(const fonts::FontFace& face, std::uint16_t glyph) {
  auto table = face.sfnt().table(make_tag('S', 'V', 'G', ' '));
  if (!table) return std::nullopt;
  ByteReader t(*table);
  auto list_off = t.u32(2);
  if (!list_off) return std::nullopt;
  // Offsets in the records count from the start of this list, so the rest of the table is taken as
  // a view of its own.
  auto list = t.sub(*list_off, t.size() - std::min<std::size_t>(*list_off, t.size()));
  if (!list) return std::nullopt;
  ByteReader l(*list);
  auto n = l.u16(0);
  if (!n) return std::nullopt;
  for (std::size_t i = 0; i < *n; ++i) {
    // Records of 12 bytes follow the 2-byte count: record 0 is at 2, record 1 at 14. The first
    // range that contains the glyph decides, and a record cut off by the table's end stops the
    // search.
    const std::size_t rec = 2 + i * 12;
    auto start = l.u16(rec), end = l.u16(rec + 2);
    auto off = l.u32(rec + 4), len = l.u32(rec + 8);
    if (!start || !end || !off || !len) return std::nullopt;
    if (glyph < *start || glyph > *end) continue;
    // The list begins with its own count, so no document can start at offset 0.
    if (*off == 0) return std::nullopt;
    auto bytes = l.sub(*off, *len);
    if (!bytes) return std::nullopt;
    // 1F 8B is the gzip signature. The limit applies to the unpacked size here and to the stored
    // size for plain documents.
    if (bytes->size() >= 2 && (*bytes)[0] == 0x1F && (*bytes)[1] == 0x8B) return gunzip(*bytes, kMaxGlyphDocument);
    if (bytes->size() > kMaxGlyphDocument) return std::nullopt;
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
  }
  return std::nullopt;
}

std::optional<std::string> inline_glyph_document(std::span<const std::uint8_t> doc, std::uint16_t glyph,
                                                 std::string_view id_prefix) {
  // The size is limited before it is narrowed to int for the parser.
  if (doc.empty() || doc.size() > kMaxGlyphDocument) return std::nullopt;
  // No network, no DTD loading, no entity substitution.
  DocPtr d(xmlReadMemory(reinterpret_cast<const char*>(doc.data()), static_cast<int>(doc.size()), nullptr, nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA));
  if (!d) return std::nullopt;
  Sanitizer s(d.get(), id_prefix);
  if (!s.run(glyph)) return std::nullopt;
  xmlBuffer* buf = xmlBufferCreate();
  if (!buf) return std::nullopt;
  std::optional<std::string> out;
  // Dumping just the root element leaves out the XML declaration and the doctype, which could not
  // stand inside another document. Format 0 adds no indentation, so whitespace in text content is
  // unchanged.
  if (xmlNodeDump(buf, d.get(), xmlDocGetRootElement(d.get()), 0, 0) >= 0)
    out = std::string(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
  xmlBufferFree(buf);
  return out;
}

}  // namespace vel::svg_text
