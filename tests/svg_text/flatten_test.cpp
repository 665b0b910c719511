/*
 * Checks how placed glyphs become drawable nodes, using fixture fonts with colour, SVG, bitmap and
 * plain outline glyphs. The first tests call the painters and readers of single glyph sources
 * directly and give them whole, damaged and oversized input; the last ones put glyphs into a
 * TextElement and run flatten over it. Fonts arrive in two ways: face_of parses a file alone,
 * while Db registers it and hands out the FaceId that placed glyphs carry. Console unsets its
 * warning hook when it goes out of scope, whereas the outline fallback stays once installed.
 */
#include "svg_text/flatten.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

#include "svg_text/colr.h"
#include "svg_text/svg_glyph.h"

namespace vel::svg_text {
namespace {

std::string font_path(const char* name) { return std::string(VEL_SVG_FLATTEN_FONTS) + "/" + name; }

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Glyph ids of the fixture fonts: .notdef, A..H, then the extra glyphs.
std::uint16_t gid(char letter) { return static_cast<std::uint16_t>(letter - 'A' + 1); }
constexpr std::uint16_t kSquare = 9, kLeft = 10, kRight = 11;  // colr1.ttf

struct Db {
  FontDatabase db;
  FaceId load(const char* name) {
    // A failed load is recorded as a test failure and yields a default FaceId, so that the caller
    // can go on. Of a file with several faces the first is taken.
    auto ids = db.load_font_file(font_path(name));
    EXPECT_TRUE(ids.ok()) << name;
    return ids.ok() ? ids.value().at(0) : FaceId{};
  }
  FaceId load_bytes(std::vector<std::uint8_t> bytes) {
    auto ids = db.load_font_data(fonts::SharedBytes(std::move(bytes)));
    return ids.empty() ? FaceId{} : ids.at(0);
  }
};

fonts::FontFace face_of(const char* name) {
  auto f = fonts::FontFace::parse(fonts::SharedBytes(read_bytes(font_path(name))), 0);
  EXPECT_TRUE(f.has_value()) << name;
  return std::move(*f);
}

// Collects the painter's warnings for as long as it lives. The hook holds the this pointer, so the
// destructor has to unset it before the string is gone, and two of these alive at once would take
// the hook from each other.
struct Console {
  std::string text;
  Console() { set_colr_console([this](std::string_view s) { text += s; }); }
  ~Console() { set_colr_console({}); }
};

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// ---- COLR painter ----

TEST(Colr, VersionZeroLayersWriteTheExactDocument) {
  auto face = face_of("colr0.ttf");
  auto g = paint_colr_glyph(face, gid('A'));
  ASSERT_TRUE(g.has_value());
  // Coordinates are font units with y upwards; the painter leaves the flip to whoever places the
  // glyph. The square is the lower layer and the left half lies on top of it.
  const std::string square = "M 100 0 L 100 800 L 900 800 L 900 0 L 100 0 Z";
  const std::string left = "M 100 0 L 100 800 L 500 800 L 500 0 L 100 0 Z";
  EXPECT_EQ(g->document,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><g>"
            "<path fill=\"rgb(255, 0, 0)\" fill-opacity=\"1\" d=\"" + square + "\"/>"
            "<path fill=\"rgb(0, 0, 0)\" fill-opacity=\"1\" d=\"" + left + "\"/>"
            "</g></svg>");
  EXPECT_EQ(g->fragment.rfind("<g xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=", 0), 0u);
  ASSERT_TRUE(g->bounds.has_value());
  EXPECT_EQ(*g->bounds, (Rect{100, 0, 800, 800}));
  // Glyphs without a record and faces without the table paint nothing.
  EXPECT_FALSE(paint_colr_glyph(face, gid('B')).has_value());
  EXPECT_FALSE(paint_colr_glyph(face_of("svg.ttf"), gid('A')).has_value());
}

TEST(Colr, VersionOnePaints) {
  auto face = face_of("colr1.ttf");
  struct Case {
    char glyph;
    std::vector<std::string> parts;  // in this order
    std::vector<std::string> absent;
  };
  const std::string red_blue =
      "<stop offset=\"0\" stop-color=\"rgb(255, 0, 0)\" stop-opacity=\"1\"/>"
      "<stop offset=\"1\" stop-color=\"rgb(0, 0, 255)\" stop-opacity=\"1\"/>";
  // For E, the gradient matrix follows from halving x about 700: 0.5 times 700 plus 350 is 700
  // again, and y is unscaled, so its offset is 0. The 0.7071 that opens the path's matrix is the
  // cosine of 45 degrees.
  const std::vector<Case> cases = {
      {'A',
       {"<clipPath id=\"p-cp1\"><path d=\"M 100 0 L 100 800", "<g clip-path=\"url(#p-cp1)\">",
        "<linearGradient id=\"p-lg1\" x1=\"100\" y1=\"0\" x2=\"900\" y2=\"0\" gradientUnits=\"userSpaceOnUse\" "
        "spreadMethod=\"pad\">" + red_blue + "</linearGradient>",
        "<path fill=\"url(#p-lg1)\" d=\"M 100 0", "</g>"},
       {"gradientTransform", "transform="}},
      {'B',
       {"<radialGradient id=\"p-rg1\" cx=\"500\" cy=\"400\" r=\"400\" fr=\"0\" fx=\"500\" fy=\"400\" "
        "gradientUnits=\"userSpaceOnUse\" spreadMethod=\"pad\">",
        "<path fill=\"url(#p-rg1)\""},
       {"gradientTransform"}},
      // The sweep layer draws nothing; the solid layer still does.
      {'C', {"<path fill=\"rgb(0, 128, 0)\" fill-opacity=\"1\" d=\"M 100 0 L 100 800 L 500 800"}, {"Gradient"}},
      // Rotated outline: path and gradient share the rotation, so the gradient
      // needs none of its own. The scaled radial gradient under an untransformed
      // outline gets exactly the scale about (700, 400).
      {'E',
       {"<linearGradient id=\"p-lg1\"", "spreadMethod=\"pad\"><stop", "<path fill=\"url(#p-lg1)\" transform=\"matrix(0.7071",
        "<radialGradient id=\"p-rg2\"", "gradientTransform=\"matrix(0.5 0 0 1 350 0)\"",
        "<path fill=\"url(#p-rg2)\" d=\"M 500 0"},
       {}},
      {'F',
       {"<clipPath id=\"p-cp1\"><path d=\"M 100 0 L 700 0 L 700 800 L 100 800 Z\"/></clipPath>",
        "<g clip-path=\"url(#p-cp1)\">", "<g style=\"mix-blend-mode: normal; isolation: isolate\">",
        "fill=\"rgb(255, 255, 0)\"", "<g style=\"mix-blend-mode: multiply; isolation: isolate\">",
        "fill=\"rgb(0, 0, 255)\"", "</g></g></g></g></g>"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glyph);
    // A fresh console for each glyph, so that the sweep warning of C does not count against the
    // glyphs after it.
    Console console;
    auto g = paint_colr_glyph(face, gid(c.glyph), "p-");
    ASSERT_TRUE(g.has_value());
    std::size_t at = 0;
    for (const auto& part : c.parts) {
      // Each search starts where the last match ended, so the parts must occur in the listed order
      // and a part listed twice must occur twice.
      auto found = g->document.find(part, at);
      ASSERT_NE(found, std::string::npos) << part << "\n in " << g->document;
      at = found + part.size();
    }
    for (const auto& part : c.absent) EXPECT_FALSE(contains(g->document, part)) << part;
    EXPECT_EQ(console.text, c.glyph == 'C' ? "Warning: sweep gradients are not supported.\n" : "");
  }
}

TEST(Colr, UnsupportedBlendModeWarnsAndPaintsNormal) {
  Console console;
  auto g = paint_colr_glyph(face_of("colr1.ttf"), gid('G'));
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(console.text, "Warning: unsupported blend mode: Xor\n");
  EXPECT_FALSE(contains(g->document, "mix-blend-mode: xor"));
  std::size_t n = 0;
  for (std::size_t at = 0; (at = g->document.find("mix-blend-mode: normal", at)) != std::string::npos; ++at) ++n;
  // One normal group holds the backdrop, as in glyph F, and the second is the unsupported mode
  // written as normal.
  EXPECT_EQ(n, 2u);
}

TEST(Colr, SelfReferenceFailsWithoutRecursing) {
  auto face = face_of("colr1.ttf");
  // 'D' paints itself directly; 'H' through a layer list and a translation.
  EXPECT_FALSE(paint_colr_glyph(face, gid('D')).has_value());
  EXPECT_FALSE(paint_colr_glyph(face, gid('H')).has_value());
}

// Damaged tables: every byte of the COLR table in turn set to values that
// break offsets and counts; painting must end without touching memory
// outside the font (the sanitizer build checks that).
TEST(Colr, DamagedTablesNeverReadOutOfBounds) {
  const auto bytes = read_bytes(font_path("colr1.ttf"));
  auto face = fonts::FontFace::parse(fonts::SharedBytes(bytes), 0);
  ASSERT_TRUE(face.has_value());
  auto table = face->sfnt().table(fonts::make_tag('C', 'O', 'L', 'R'));
  ASSERT_TRUE(table.has_value());
  // The table is a view into the face's own bytes, so the pointer difference is its offset in the
  // file and can be used on a copy of it.
  const std::size_t start = static_cast<std::size_t>(table->data() - face->bytes().data());
  const std::size_t size = table->size();
  Console quiet;
  int painted = 0;
  for (std::size_t i = 0; i < size; ++i) {
    for (std::uint8_t v : {std::uint8_t{0x00}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
      auto copy = bytes;
      copy[start + i] = v;
      auto f = fonts::FontFace::parse(fonts::SharedBytes(std::move(copy)), 0);
      if (!f) continue;
      for (char c = 'A'; c <= 'H'; ++c) painted += paint_colr_glyph(*f, gid(c)).has_value();
    }
  }
  // Guards against an empty check: if no variant painted at all, the loop would have passed
  // without exercising the painter.
  EXPECT_GT(painted, 0);
}

// ---- SVG table ----

TEST(SvgGlyph, DocumentsAreInlinedWithRenamedIds) {
  auto face = face_of("svg.ttf");
  auto doc = svg_glyph_document(face, gid('A'));
  ASSERT_TRUE(doc.has_value());
  // The prefix goes in front of ids and of the references to them alike. Without it, two documents
  // in one output that both use grad would share one gradient.
  auto m = inline_glyph_document(*doc, gid('A'), "q7-");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->rfind("<g xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">", 0), 0u)
      << *m;
  for (const char* part : {"id=\"q7-grad\"", "id=\"q7-glyph1\"", "id=\"q7-box\"", "fill=\"url(#q7-grad)\"",
                           "xlink:href=\"#q7-box\""})
    EXPECT_TRUE(contains(*m, part)) << part << " in " << *m;
  EXPECT_FALSE(contains(*m, "\"grad\""));
  EXPECT_FALSE(contains(*m, "<svg"));

  // Compressed documents read like plain ones.
  auto packed = svg_glyph_document(face, gid('B'));
  ASSERT_TRUE(packed.has_value());
  auto pm = inline_glyph_document(*packed, gid('B'), "z-");
  ASSERT_TRUE(pm.has_value());
  EXPECT_TRUE(contains(*pm, "fill=\"#00ff00\""));
  // No record for the glyph.
  EXPECT_FALSE(svg_glyph_document(face, gid('G')).has_value());
}

TEST(SvgGlyph, ExternalReferencesAreRemoved) {
  auto face = face_of("svg.ttf");
  auto doc = svg_glyph_document(face, gid('C'));
  ASSERT_TRUE(doc.has_value());
  auto m = inline_glyph_document(*doc, gid('C'), "e-");
  ASSERT_TRUE(m.has_value());
  for (const char* gone : {"example.invalid", "other.svg", "@import", "<style"})
    EXPECT_FALSE(contains(*m, gone)) << gone << " in " << *m;
  EXPECT_TRUE(contains(*m, "href=\"data:image/png;base64,AAAA\""));
  // References inside a style attribute are renamed like those in plain attributes.
  EXPECT_TRUE(contains(*m, "stroke: url(#e-local)"));
  EXPECT_TRUE(contains(*m, "fill=\"none\""));
}

TEST(SvgGlyph, SharedDocumentDrawsOnlyItsGlyph) {
  auto face = face_of("svg.ttf");
  auto doc = svg_glyph_document(face, gid('E'));
  ASSERT_TRUE(doc.has_value());
  auto m = inline_glyph_document(*doc, gid('E'), "s-");
  ASSERT_TRUE(m.has_value());
  // glyph4 (D) moves into defs; glyph5 (E) stays drawn.
  const auto defs = m->find("<defs>"), d = m->find("id=\"s-glyph4\""), e = m->find("id=\"s-glyph5\"");
  ASSERT_NE(defs, std::string::npos) << *m;
  ASSERT_NE(d, std::string::npos);
  ASSERT_NE(e, std::string::npos);
  // Order in the text is enough here: D starts after defs opens, and E after defs has closed.
  // Inside defs an element can be referenced but is not drawn.
  EXPECT_LT(defs, d);
  EXPECT_GT(e, m->find("</defs>"));
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

TEST(SvgGlyph, HostileDocuments) {
  const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
  // Builds uses from u1 to the given depth, each pointing at the one before it, so resolving the
  // last passes through that many uses down to the rect.
  auto chain = [&](int depth) {
    std::string s = "<svg " + ns + "><rect id=\"u0\" width=\"1\" height=\"1\"/>";
    for (int i = 1; i <= depth; ++i)
      s += "<use id=\"u" + std::to_string(i) + "\" xlink:href=\"#u" + std::to_string(i - 1) + "\"/>";
    return s + "</svg>";
  };
  // Ten uses of a group of ten uses of ... : 10^6 elements once expanded.
  std::string fan = "<svg " + ns + "><rect id=\"l0\" width=\"1\" height=\"1\"/>";
  // Each level multiplies by ten while the markup grows by one group: 60 use elements in the text
  // stand for a million rects. The nesting is only six deep, so it is the number of elements that
  // explodes, not the depth.
  for (int level = 1; level <= 6; ++level) {
    fan += "<g id=\"l" + std::to_string(level) + "\">";
    for (int k = 0; k < 10; ++k) fan += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
    fan += "</g>";
  }
  fan += "</svg>";
  struct Case {
    const char* name;
    std::string doc;
    bool ok;
  };
  // The two chains pin the depth limit from both sides. The entity case is accepted as a document;
  // what counts there is that the checks below find neither the file's contents nor the reference
  // in the output.
  const std::vector<Case> cases = {
      {"use chain at the depth limit", chain(kMaxUseDepth), true},
      {"use chain past the depth limit", chain(kMaxUseDepth + 1), false},
      {"self use", "<svg " + ns + "><use id=\"s\" xlink:href=\"#s\"/></svg>", false},
      {"use of an ancestor", "<svg " + ns + "><g id=\"g\"><use xlink:href=\"#g\"/></g></svg>", false},
      {"exponential fan-out", fan, false},
      {"not SVG", "<html/>", false},
      {"not XML", "<svg", false},
      {"external entity",
       "<!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><svg " + ns + "><text>&x;</text></svg>", true},
  };
  for (const Case& c : cases) {
    auto m = inline_glyph_document(bytes_of(c.doc), 1, "h-");
    EXPECT_EQ(m.has_value(), c.ok) << c.name;
    if (m) {
      EXPECT_FALSE(contains(*m, "root:")) << c.name;
      EXPECT_FALSE(contains(*m, "&x;")) << c.name;
      EXPECT_FALSE(contains(*m, "DOCTYPE")) << c.name;
    }
  }
}

std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& data) {
  z_stream s{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  deflateInit2(&s, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the stream's settings, so it is asked after deflateInit2. With that much
  // room a single call with Z_FINISH completes the stream.
  std::vector<std::uint8_t> out(deflateBound(&s, data.size()) + 64);
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

TEST(SvgGlyph, GunzipCapsAndRejectsDamage) {
  const std::vector<std::uint8_t> text(1000, 'a');
  auto packed = gzip(text);
  EXPECT_EQ(gunzip(packed, 1000), text);
  EXPECT_FALSE(gunzip(packed, 999).has_value());  // one byte over the cap
  auto truncated = packed;
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(gunzip(truncated, 1000).has_value());
  auto damaged = packed;
  // The plain gzip header is 10 bytes long, so byte 12 lies in the compressed data.
  damaged[12] ^= 0xFF;
  // Either outcome is accepted, a refusal or different bytes; what must not happen is the original
  // text coming back as if nothing were wrong.
  EXPECT_FALSE(gunzip(damaged, 1000).has_value() && gunzip(damaged, 1000) == text);
  // A bomb: 64 MiB of zeros in a few kilobytes.
  auto bomb = gzip(std::vector<std::uint8_t>(64u << 20, 0));
  EXPECT_LT(bomb.size(), 100000u);
  EXPECT_FALSE(gunzip(bomb, kMaxGlyphDocument).has_value());
}

// ---- bitmaps ----

TEST(BitmapGlyph, SbixAndCbdt) {
  auto sbix = face_of("sbix.ttf");
  auto a = read_bitmap_glyph(sbix, gid('A'));
  ASSERT_TRUE(a.has_value());
  EXPECT_TRUE(a->from_sbix);
  EXPECT_EQ(a->pixels_per_em, 40);  // the largest strike
  EXPECT_EQ(a->width, 40u);
  EXPECT_EQ(a->height, 40u);
  EXPECT_EQ(a->x, 2);
  EXPECT_EQ(a->y, -3);
  EXPECT_EQ(a->x_min, std::optional<std::int16_t>(200));
  EXPECT_EQ(a->y_min, std::optional<std::int16_t>(200));
  // B comes back with the very image of A: in sbix a record may refer to another glyph, and the
  // reader follows it.
  auto dupe = read_bitmap_glyph(sbix, gid('B'));
  ASSERT_TRUE(dupe.has_value());
  EXPECT_EQ(dupe->png, a->png);
  EXPECT_FALSE(read_bitmap_glyph(sbix, gid('C')).has_value());  // JPEG
  EXPECT_FALSE(read_bitmap_glyph(sbix, gid('D')).has_value());  // no data

  auto cbdt = face_of("cbdt.ttf");
  auto c = read_bitmap_glyph(cbdt, gid('A'));
  ASSERT_TRUE(c.has_value());
  EXPECT_FALSE(c->from_sbix);
  EXPECT_EQ(c->pixels_per_em, 20);
  EXPECT_EQ(c->width, 20u);
  EXPECT_EQ(c->height, 20u);
  EXPECT_EQ(c->x, 1);
  EXPECT_EQ(c->y, -4);  // bearing 16 above the baseline, 20 high
  EXPECT_FALSE(read_bitmap_glyph(cbdt, gid('B')).has_value());  // 100000 px wide
  EXPECT_FALSE(read_bitmap_glyph(cbdt, gid('C')).has_value());  // outside the strike
}

TEST(BitmapGlyph, DamagedTablesNeverReadOutOfBounds) {
  for (const char* name : {"sbix.ttf", "cbdt.ttf"}) {
    const auto bytes = read_bytes(font_path(name));
    auto face = fonts::FontFace::parse(fonts::SharedBytes(bytes), 0);
    ASSERT_TRUE(face.has_value());
    for (fonts::Tag tag : {fonts::make_tag('s', 'b', 'i', 'x'), fonts::make_tag('C', 'B', 'L', 'C'),
                           fonts::make_tag('C', 'B', 'D', 'T')}) {
      auto table = face->sfnt().table(tag);
      if (!table) continue;
      const std::size_t start = static_cast<std::size_t>(table->data() - face->bytes().data());
      // At most the first 400 bytes of a table are damaged, with two values each, which bounds the
      // run at 800 variants per table.
      for (std::size_t i = 0; i < std::min<std::size_t>(table->size(), 400); ++i) {
        for (std::uint8_t v : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
          auto copy = bytes;
          copy[start + i] = v;
          auto f = fonts::FontFace::parse(fonts::SharedBytes(std::move(copy)), 0);
          if (!f) continue;
          for (char c = 'A'; c <= 'D'; ++c) (void)read_bitmap_glyph(*f, gid(c));
        }
      }
    }
  }
}

// ---- outlines and the fallback hook ----

struct FallbackCall {
  std::uint32_t face;
  std::uint16_t weight, glyph;
};
// Shared by the hook and the tests through a function-local static, because the hook is installed
// once and outlives the test that installed it. A test has to clear the list before it counts
// calls.
std::vector<FallbackCall>& fallback_calls() {
  static std::vector<FallbackCall> calls;
  return calls;
}

// The static makes the installation happen once per process however often this is called; later
// calls only check the first result again.
void install_fallback() {
  static bool installed = [] {
    return set_outline_fallback([](const FontDatabase&, FaceId face, std::uint16_t weight, std::uint16_t glyph) {
      // Notes the request, then answers with the same triangle for every glyph, so that an outline
      // from the hook is recognised by its bounds.
      fallback_calls().push_back({face.value, weight, glyph});
      fonts::GlyphOutline o;
      using V = fonts::OutlineSegment::Verb;
      o.segments = {{V::Move, {0, 0}}, {V::Line, {500, 0}}, {V::Line, {250, 500}}, {V::Close, {}}};
      return std::optional<fonts::GlyphOutline>(o);
    });
  }();
  ASSERT_TRUE(installed);
}

// The font with its glyf table renamed: a face without outline tables.
std::vector<std::uint8_t> without_glyf(const char* name) {
  // Turns a fixture into a face whose glyf lookup misses, leaving the table's data and the rest of
  // the font in place.
  auto bytes = read_bytes(font_path(name));
  // An sfnt file holds its table count as a big-endian number in bytes 4 and 5, and 16-byte
  // directory records from byte 12, each starting with the tag.
  const std::uint16_t tables = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  for (std::size_t i = 0; i < tables; ++i) {
    std::uint8_t* tag = bytes.data() + 12 + i * 16;
    if (std::memcmp(tag, "glyf", 4) == 0) tag[3] = 'g';  // "glyg" keeps the directory sorted
  }
  return bytes;
}

TEST(Outline, FallbackOnlyForFacesWithoutOutlineTables) {
  install_fallback();
  Db d;
  const FaceId with = d.load("colr1.ttf");
  const FaceId bare = d.load_bytes(without_glyf("colr1.ttf"));
  ASSERT_NE(bare.value, 0u);
  fallback_calls().clear();

  auto square = outline_glyph(d.db, with, 400, false, kSquare);
  ASSERT_TRUE(square.has_value());
  EXPECT_EQ(square->tight_bounds(), (Rect{100, 0, 800, 800}));
  // A glyph past the glyph count of a face with outline tables: nothing, and
  // the host is not asked.
  EXPECT_FALSE(outline_glyph(d.db, with, 400, false, 200).has_value());
  EXPECT_TRUE(fallback_calls().empty());

  auto drawn = outline_glyph(d.db, bare, 700, false, kLeft);
  ASSERT_TRUE(drawn.has_value());
  EXPECT_EQ(drawn->tight_bounds(), (Rect{0, 0, 500, 500}));
  ASSERT_EQ(fallback_calls().size(), 1u);
  EXPECT_EQ(fallback_calls()[0].face, bare.value);
  EXPECT_EQ(fallback_calls()[0].weight, 700);
  EXPECT_EQ(fallback_calls()[0].glyph, kLeft);
}

// ---- flatten ----

PositionedGlyph placed(FaceId face, std::uint16_t id, float x, float size = 100) {
  PositionedGlyph g;
  g.font = face;
  g.id = id;
  g.font_size = size;
  // Size 100 over 1000 units scales by 0.1, and the 200 below is the baseline in the flattened
  // output, where y runs down. The 800 high square thus covers 120 to 200.
  g.units_per_em = 1000;
  g.cluster_transform = Transform::translate(x, 200);
  return g;
}

Span span_of(std::vector<PositionedGlyph> glyphs) {
  Span s;
  s.fill = Fill{Paint{"#000000", 1}, FillRule::NonZero};
  s.font_size = 100;
  s.positioned_glyphs = std::move(glyphs);
  return s;
}

// Spells the children of a group as one letter each, in drawing order. Images and colour glyphs
// come wrapped in a group, so it is their first child, or the group's flip, that tells them apart.
std::string kinds(const GroupNode& g) {
  std::string s;
  for (const Node& n : g.children) {
    if (std::holds_alternative<PathNode>(n.value)) s += "P";
    else if (const auto* grp = std::get_if<GroupNode>(&n.value)) {
      const Node& inner = grp->children.at(0);
      if (std::holds_alternative<ImageNode>(inner.value)) s += "I";
      else s += grp->transform.d < 0 ? "C" : "S";  // COLR markup is y-up and flipped, SVG documents are not
    }
  }
  return s;
}

TEST(Flatten, GlyphSourcesAndPathGrouping) {
  Db d;
  const FaceId colr = d.load("colr1.ttf"), svg = d.load("svg.ttf"), sbix = d.load("sbix.ttf"),
               cbdt = d.load("cbdt.ttf");
  struct Case {
    const char* name;
    std::vector<PositionedGlyph> glyphs;
    std::string kinds;
  };
  // Outlines are gathered into one pending path. An SVG or bitmap glyph has that path written out
  // first, which keeps the drawing order and starts a new path after it, giving PSP and PIP.
  const std::vector<Case> cases = {
      {"outlines only", {placed(colr, kSquare, 0), placed(colr, kLeft, 100), placed(colr, kRight, 200)}, "P"},
      // The COLR glyph does not flush: the outlines on both sides form one path above it.
      {"COLR between outlines", {placed(colr, kSquare, 0), placed(colr, gid('A'), 100), placed(colr, kLeft, 200)},
       "CP"},
      {"SVG between outlines", {placed(svg, gid('G'), 0), placed(svg, gid('A'), 100), placed(svg, gid('H'), 200)},
       "PSP"},
      {"sbix between outlines", {placed(sbix, gid('G'), 0), placed(sbix, gid('A'), 100), placed(sbix, gid('H'), 200)},
       "PIP"},
      {"CBDT", {placed(cbdt, gid('A'), 0)}, "I"},
      // Painting fails: the glyph's own outline stands in.
      {"self-referencing COLR glyph", {placed(colr, gid('D'), 0)}, "P"},
      {"SVG document with a use cycle", {placed(svg, gid('F'), 0)}, "P"},
  };
  for (const Case& c : cases) {
    TextElement text;
    text.id = "t1";
    text.layouted.push_back(span_of(c.glyphs));
    FragmentIds ids("f");
    auto r = flatten(text, d.db, ids);
    ASSERT_TRUE(r.has_value()) << c.name;
    EXPECT_EQ(r->group.id, "t1");
    EXPECT_EQ(kinds(r->group), c.kinds) << c.name;
  }
}

TEST(Flatten, TransformsAndBoxes) {
  Db d;
  const FaceId colr = d.load("colr1.ttf"), svg = d.load("svg.ttf"), cbdt = d.load("cbdt.ttf");
  TextElement text;
  Span s = span_of({placed(colr, kSquare, 10)});
  Stroke stroke;
  stroke.paint = Paint{"#ff0000", 1};
  stroke.width = 4;
  s.stroke = stroke;
  text.layouted.push_back(s);
  auto r = flatten(text, d.db);
  ASSERT_TRUE(r.has_value());
  const auto& path = std::get<PathNode>(r->group.children.at(0).value);
  // (100, 0)-(900, 800) at 0.1, y flipped, moved by (10, 200).
  EXPECT_EQ(path.path.tight_bounds(), (Rect{20, 120, 80, 80}));
  EXPECT_EQ(path.rendering, ShapeRendering::GeometricPrecision);
  EXPECT_EQ(path.stroke->width, 4);
  // The fill box leaves the stroke out; the stroke box grows by half the width of 4 on each side,
  // so 20 becomes 18 and 80 becomes 84.
  EXPECT_EQ(r->group.bounding_box, (Rect{20, 120, 80, 80}));
  EXPECT_EQ(r->stroke_bounding_box, (Rect{18, 118, 84, 84}));

  // T_svg: no flip; T_cbdt: pixels scaled by size / ppem, top at the bearing.
  PositionedGlyph sg = placed(svg, gid('A'), 0);
  // Both transforms have scale 0.1 and the baseline at 200, and differ in the sign of y: font
  // outlines run upwards, SVG documents already run down.
  EXPECT_EQ(svg_transform(sg), (Transform{0.1f, 0, 0, 0.1f, 0, 200}));
  EXPECT_EQ(outline_transform(sg), (Transform{0.1f, 0, 0, -0.1f, 0, 200}));
  // Size 40 over 20 pixels per em is a scale of 2. In y the image top is 4 minus 20, or -16,
  // doubled to -32 and moved by 200 to 168; in x the bearing 1 becomes 2.
  PositionedGlyph cg = placed(cbdt, gid('A'), 0, 40);
  BitmapGlyph b;
  b.pixels_per_em = 20;
  b.height = 20;
  b.x = 1;
  b.y = -4;
  // translate(1, -16), scale 2, then the cluster's (0, 200).
  EXPECT_EQ(cbdt_transform(cg, b), (Transform{2, 0, 0, 2, 2, 168}));
}

TEST(Flatten, DecorationsHiddenSpansAndRenderingMode) {
  Db d;
  const FaceId colr = d.load("colr1.ttf");
  auto deco = [](float y) {
    PathNode p;
    PathBuilder b;
    b.push_rect(*Rect::from_xywh(0, y, 100, 5));
    p.path = *b.finish();
    return p;
  };
  TextElement text;
  // This hint turns into crisp edges on the decorations as well as on the glyphs, though the
  // decoration paths set no rendering themselves.
  text.rendering = TextRendering::OptimizeSpeed;
  Span s = span_of({placed(colr, kSquare, 0)});
  s.overline = deco(100);
  s.underline = deco(210);
  s.line_through = deco(160);
  text.layouted.push_back(s);
  Span hidden = span_of({placed(colr, kSquare, 500)});
  hidden.visible = false;
  text.layouted.push_back(hidden);
  auto r = flatten(text, d.db);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->group.children.size(), 4u);  // overline, underline, glyphs, line-through
  std::vector<float> tops;
  for (const Node& n : r->group.children) {
    const auto& p = std::get<PathNode>(n.value);
    EXPECT_EQ(p.rendering, ShapeRendering::CrispEdges);
    tops.push_back(p.path.tight_bounds()->y);
  }
  // The glyph's top is 120, the baseline 200 less 80 for the square. Line-through comes last and
  // so lies over the glyphs.
  EXPECT_EQ(tops, (std::vector<float>{100, 210, 120, 160}));
  // The hidden span draws nothing but still counts in the boxes.
  EXPECT_EQ(r->group.bounding_box->right(), 590);

  TextElement empty;
  empty.layouted.push_back(span_of({}));
  EXPECT_FALSE(flatten(empty, d.db).has_value());
}

TEST(Flatten, InlinedIdsAreUniquePerGlyph) {
  Db d;
  const FaceId colr = d.load("colr1.ttf"), svg = d.load("svg.ttf");
  TextElement text;
  text.layouted.push_back(span_of({placed(colr, gid('A'), 0), placed(colr, gid('A'), 100),
                                   placed(svg, gid('A'), 200), placed(svg, gid('A'), 300)}));
  // One counter numbers the inlined glyphs in order, whatever their source: the COLR glyphs take
  // doc1 and doc2, the SVG glyphs doc3 and doc4. Repeats of one glyph get separate prefixes too.
  FragmentIds ids("doc");
  auto r = flatten(text, d.db, ids);
  ASSERT_TRUE(r.has_value());
  std::string all;
  std::function<void(const Node&)> walk = [&](const Node& n) {
    if (const auto* g = std::get_if<GroupNode>(&n.value))
      for (const Node& c : g->children) walk(c);
    if (const auto* f = std::get_if<FragmentNode>(&n.value)) all += f->markup;
  };
  for (const Node& n : r->group.children) walk(n);
  for (const char* id : {"id=\"doc1-lg1\"", "id=\"doc2-lg1\"", "id=\"doc3-grad\"", "id=\"doc4-grad\"",
                         "url(#doc1-lg1)", "url(#doc2-lg1)", "url(#doc4-grad)"})
    EXPECT_TRUE(contains(all, id)) << id;
}

}  // namespace
}  // namespace vel::svg_text
