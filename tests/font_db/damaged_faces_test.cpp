// What each reader of font files answers for damaged faces. The font database,
// the SVG text faces, the label engine (and the system font service over it)
// and the font library's name reading share one face reader, but each keeps its
// own answer for a damaged structure: a short table directory, a table record
// that points past the end, a duplicated record, a name table that overruns.
// Every case is a small hand-made face that shows one damage.
#include "damaged_faces.h"

#include <gtest/gtest.h>

#include "font_db/font_database.h"
#include "font_db/font_face.h"
#include "font_db/sfnt.h"
#include "label_text/sfnt_tables.h"
#include "libraries/font_names.h"

namespace vel {
namespace {

using namespace damaged_faces;
using fonts::make_tag;

int size_of(const std::optional<std::span<const std::uint8_t>>& t) { return t ? int(t->size()) : kAbsent; }

TEST(DamagedFaces, EveryReaderKeepsItsAnswer) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::span<const std::uint8_t> bytes(c.bytes);
        const fonts::SharedBytes shared{Bytes(c.bytes)};

        EXPECT_EQ(fonts::face_count(bytes), c.db_faces);
        auto info = fonts::parse_face_info(bytes, 0);
        EXPECT_EQ(bool(info), c.db_family.has_value());
        if (info && c.db_family) {
            const std::string* family = fonts::english_family(*info);
            EXPECT_EQ(family ? *family : std::string(), *c.db_family);
            EXPECT_EQ(info->weight, c.db_weight);
            EXPECT_EQ(info->style == fonts::FontStyle::Italic, c.db_italic);
        }
        fonts::FontDatabase db;
        const auto ids = db.load_font_data(shared);
        EXPECT_EQ(!ids.empty() && fonts::has_char(db, ids[0], U'A'), c.db_has_a);
        auto sf = fonts::SfntFace::parse(bytes, 0);
        EXPECT_EQ(sf ? size_of(sf->table(make_tag('O', 'S', '/', '2'))) : kUnread, c.db_os2);

        auto face = fonts::FontFace::parse(shared, 0);
        EXPECT_EQ(bool(face), c.svg_opens);
        if (face) {
            EXPECT_EQ(int(face->axes().size()), c.svg_axes);
        }

        auto tables = label_text::SfntTables::parse(bytes, 0);
        EXPECT_EQ(tables ? size_of(tables->table(make_tag('O', 'S', '/', '2'))) : kUnread, c.label_os2);

        auto names = libraries::read_font_names(bytes);
        EXPECT_EQ(names ? int(names->records.size()) : kUnread, c.lib_records);
        EXPECT_EQ(names && names->variable, c.lib_variable);
        EXPECT_EQ(libraries::extract_family_name(bytes, "Fallback.ttf"), c.lib_family);
    }
}

}  // namespace
}  // namespace vel
