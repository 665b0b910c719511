/*
 * Finds an installed font for a character the asking face lacks, and supplies that font's data,
 * glyph outlines and line metrics to the renderers. SystemFonts is a thin front for the single
 * HostFonts of the process. A call to donor() runs one fontconfig search, loads the picked file
 * into db_ and answers a FaceId, which face(), label_donor() and outline() then take. Three locks
 * guard the shared state: db_lock_ the database, donor_lock_ the donor cache and search count,
 * label_lock_ the label donors. donor() takes db_lock_ while it holds donor_lock_, so code under
 * db_lock_ must not ask for donor_lock_.
 */
#include "host_fonts/system_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ot.h>
#include <hb.h>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "label_text/label_font.h"
#include "label_text/sfnt_tables.h"
#include "text_raster/freetype_face.h"

namespace vel::host_fonts {

using fonts::FaceId;
using fonts::make_tag;

namespace {

// Copies the first value of the property, because fontconfig's pointer belongs to the pattern and
// dies with it. A missing property gives "".
std::string fc_string(FcPattern* p, const char* object) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, object, 0, &s) != FcResultMatch || !s) return {};
    return reinterpret_cast<const char*>(s);
}

int fc_int(FcPattern* p, const char* object, int fallback) {
    int v = 0;
    return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : fallback;
}

FcConfig* fc_config() {
    // Fontconfig keeps one current configuration for the process; it honours
    // FONTCONFIG_FILE, which is how tests see only their own fonts.
    static FcConfig* config = [] {
        // FcInit loads the configuration that the next call answers. The static initialiser runs
        // both once, even when several threads arrive together.
        FcInit();
        return FcConfigGetCurrent();
    }();
    return config;
}

}  // namespace

// Describes the wanted font as a pattern, lets fontconfig sort its fonts by closeness to it, and
// takes the first one that really has the character. Answers nothing when no font passes the
// checks in the loop.
std::optional<Pick> fontconfig_fallback(char32_t c, const PickRequest& request) {
    FcConfig* cfg = fc_config();
    FcPattern* p = FcPatternCreate();
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, c);
    FcPatternAddCharSet(p, FC_CHARSET, cs);
    // The pattern keeps its own reference to the set, so only the local one is dropped here.
    FcCharSetDestroy(cs);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    // WebKitGTK asks for a colour font for characters shown as emoji by default.
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION)) {
        FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>("emoji"));
        FcPatternAddBool(p, FC_COLOR, FcTrue);
    }
    // Fontconfig has its own weight scale: 400 becomes 80 and 700 becomes 200. An unconverted 400
    // would lie beyond its heaviest weight.
    FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(request.weight));
    int slant = request.style == fonts::FontStyle::Italic    ? FC_SLANT_ITALIC
                : request.style == fonts::FontStyle::Oblique ? FC_SLANT_OBLIQUE
                                                             : FC_SLANT_ROMAN;
    FcPatternAddInteger(p, FC_SLANT, slant);
    // The configuration's rules must run before the defaults fill what is still unset, and
    // FcFontSort expects both to be done.
    FcConfigSubstitute(cfg, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    // FcTrue trims the list: a font that adds no characters to those before it is left out.
    FcFontSet* set = FcFontSort(cfg, p, FcTrue, nullptr, &result);
    FcPatternDestroy(p);
    std::optional<Pick> out;
    for (int i = 0; set && i < set->nfont && !out; ++i) {
        FcPattern* f = set->fonts[i];
        FcBool scalable = FcFalse;
        // The pattern only states preferences and the sort does not filter by them, so scalability
        // and the character itself are checked again for each font.
        if (FcPatternGetBool(f, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
        FcCharSet* fcs = nullptr;
        if (FcPatternGetCharSet(f, FC_CHARSET, 0, &fcs) != FcResultMatch || !FcCharSetHasChar(fcs, c)) continue;
        // The low 16 bits of the index are the face number in the file and the high ones a named
        // instance: 0x00030001 is instance 3 of face 1 and gives 1.
        Pick pick{fc_string(f, FC_POSTSCRIPT_NAME), fc_string(f, FC_FAMILY), fc_string(f, FC_FILE),
                  static_cast<std::uint32_t>(fc_int(f, FC_INDEX, 0) & 0xFFFF)};
        // The avoided name is that of the face that asked, which would bring back the same missing
        // glyph. When that name is empty, fonts without a PostScript name are passed over too.
        if (pick.file.empty() || pick.post_script_name == request.avoid_post_script_name) continue;
        out = std::move(pick);
    }
    if (set) FcFontSetDestroy(set);
    return out;
}

HostFonts& HostFonts::instance() {
    static HostFonts* fonts = new HostFonts();  // never dropped: workers may still hold its donors
    return *fonts;
}

// Lists the scalable fonts fontconfig knows, by name and location only; no font file enters db_
// until donor() picks it. A face without a family name stays in system_ but adds nothing to
// families_.
HostFonts::HostFonts() {
    FcConfig* cfg = fc_config();
    FcPattern* p = FcPatternCreate();
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_POSTSCRIPT_NAME, nullptr);
    FcFontSet* set = FcFontList(cfg, p, os);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* f = set->fonts[i];
        SystemFace face{fc_string(f, FC_FILE), static_cast<std::uint32_t>(fc_int(f, FC_INDEX, 0) & 0xFFFF),
                        fc_string(f, FC_FAMILY), fc_string(f, FC_POSTSCRIPT_NAME)};
        if (face.file.empty()) continue;
        if (!face.family.empty()) families_.push_back(face.family);
        system_.push_back(std::move(face));
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(p);
    // Faces of one family each add its name, and unique() drops only neighbouring duplicates, so
    // the sort has to come first.
    std::sort(families_.begin(), families_.end());
    families_.erase(std::unique(families_.begin(), families_.end()), families_.end());
}

bool HostFonts::is_empty() const { return system_.empty(); }

std::size_t HostFonts::searches() const {
    std::lock_guard lock(donor_lock_);
    return searches_;
}

// Turns a pick into a database id, loading the file on first use. Known faces need only the shared
// lock, so readers don't hold each other up.
std::optional<FaceId> HostFonts::installed_face(const Pick& pick) {
    auto find = [&]() -> std::optional<FaceId> {
        for (const auto& e : db_.faces())
            if (e.info.path && *e.info.path == pick.file && e.info.index == pick.index) return e.id;
        return std::nullopt;
    };
    {
        std::shared_lock lock(db_lock_);
        if (auto id = find()) return id;
    }
    std::unique_lock lock(db_lock_);
    // Another thread may have loaded the file between the two locks, so the search is repeated
    // before loading.
    if (auto id = find()) return id;
    if (!db_.ensure_font_file(pick.file)) return std::nullopt;
    // Can still be empty, when the loaded file has no face under the picked index.
    return find();
}

std::optional<FaceId> HostFonts::donor(char32_t c, const fonts::DonorRequest& request) {
    const fonts::FaceInfo* asking = request.db ? request.db->face(request.face) : nullptr;
    if (!asking) return std::nullopt;
    std::string family = asking->families.empty() ? std::string() : asking->families.front().name;
    auto key = std::make_tuple(c, asking->post_script_name, family, request.weight, int(request.style),
                               int(request.stretch));
    // One search at a time for the whole process, as the cache is filled.
    std::lock_guard lock(donor_lock_);
    // A hit may hold "no donor", which is answered as it is, without a new search.
    if (auto it = donor_cache_.find(key); it != donor_cache_.end()) return it->second;
    ++searches_;
    std::optional<FaceId> answer;
    if (auto pick = fontconfig_fallback(c, {request.weight, request.style, asking->post_script_name}))
        answer = installed_face(*pick);
    // Failures are stored as well, so a character that no font covers costs one search per key and
    // not one per use.
    donor_cache_.emplace(key, answer);
    return answer;
}

// Answers a copy, so the caller holds no pointer into db_ after the lock is released.
std::optional<fonts::FaceInfo> HostFonts::face(FaceId id) const {
    std::shared_lock lock(db_lock_);
    const fonts::FaceInfo* f = db_.face(id);
    if (!f) return std::nullopt;
    return *f;
}

// WebKitGTK draws a fallback face as the file fontconfig picks for the
// weight (a bold file at 600 and above when the family has one) and never
// thickens it: measured on its canvas at 600 and 700, a regular-only face
// (Hebrew, Thai, CJK) draws exactly as at 400. The export follows it, so no
// fallback face is emboldened.
bool HostFonts::preview_emboldens(FaceId, std::uint16_t) { return false; }

// Donors are cached by face and embolden flag, not by weight: the weight is given to the outline
// function at each call. The face is looked up before label_lock_ is taken, so this lock and
// db_lock_ are never held together here.
std::shared_ptr<const fonts::LabelDonor> HostFonts::label_donor(FaceId id, std::uint16_t weight) {
    auto f = face(id);
    if (!f) return nullptr;
    bool emboldens = preview_emboldens(id, weight);
    std::lock_guard lock(label_lock_);
    auto& slot = label_cache_[{id, emboldens}];
    if (!slot) {
        auto d = std::make_shared<fonts::LabelDonor>();
        d->name = f->post_script_name;
        d->data = f->data;  // the database's shared bytes: one object per face
        d->index = f->index;
        d->preview_emboldens = emboldens;
        fonts::SharedBytes data = f->data;
        std::uint32_t index = f->index;
        // Captures the shared bytes by value, so the function works for as long as the donor lives
        // and needs no lock of HostFonts. A font that fails to parse counts as having no STAT
        // table.
        d->outline = [data, index](std::uint16_t w, std::uint16_t glyph) -> std::optional<fonts::GlyphOutline> {
            auto t = label_text::SfntTables::parse(data.span(), index);
            bool stat = t && t->has(make_tag('S', 'T', 'A', 'T'));
            auto axes = label_text::preview_axes(float(w), fonts::PreviewEngine::WebKit, stat);
            return freetype_outline(data.span(), index, axes, glyph);
        };
        slot = std::move(d);
    }
    return slot;
}

// The outline at the font's default axis values, as no axes are passed.
std::optional<fonts::GlyphOutline> HostFonts::outline(FaceId id, std::uint16_t glyph) const {
    auto f = face(id);
    if (!f) return std::nullopt;
    return freetype_outline(f->data.span(), f->index, {}, glyph);
}

namespace {

// Collects the callbacks of FreeType's outline walk. FreeType reports where a contour starts but
// not where it ends, so `open` remembers that a Close is still owed: two contours become Move ...
// Close, Move ... Close.
struct Decompose {
    fonts::GlyphOutline out;
    bool open = false;
    void push(fonts::OutlineSegment::Verb v, std::initializer_list<float> p) {
        fonts::OutlineSegment s;
        s.verb = v;
        // The longest list is the six numbers of a cubic, so the array must hold at least six.
        std::copy(p.begin(), p.end(), s.p.begin());
        out.segments.push_back(s);
    }
};

using Verb = fonts::OutlineSegment::Verb;

int ft_move(const FT_Vector* to, void* u) {
    auto* d = static_cast<Decompose*>(u);
    if (d->open) d->push(Verb::Close, {});
    d->push(Verb::Move, {float(to->x), float(to->y)});
    d->open = true;
    // Zero lets the walk go on; any other value from a callback would abort it.
    return 0;
}
int ft_line(const FT_Vector* to, void* u) {
    static_cast<Decompose*>(u)->push(Verb::Line, {float(to->x), float(to->y)});
    return 0;
}
int ft_conic(const FT_Vector* c, const FT_Vector* to, void* u) {
    static_cast<Decompose*>(u)->push(Verb::Quad, {float(c->x), float(c->y), float(to->x), float(to->y)});
    return 0;
}
int ft_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    static_cast<Decompose*>(u)->push(
        Verb::Cubic, {float(c1->x), float(c1->y), float(c2->x), float(c2->y), float(to->x), float(to->y)});
    return 0;
}

}  // namespace

// Opens a short-lived face on the caller's bytes, which FreeType reads in place, so they must stay
// valid during the call. The outline is in font units, for the caller to scale.
std::optional<fonts::GlyphOutline> freetype_outline(std::span<const std::uint8_t> data, std::uint32_t index,
                                                    std::span<const fonts::AxisValue> axes, std::uint16_t glyph) {
    FT_Library lib = text_raster::freetype_library();
    // The limit is the largest signed 32-bit number, which FT_Long can hold on every platform.
    if (!lib || data.empty() || data.size() > 0x7fffffff) return std::nullopt;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, data.data(), FT_Long(data.size()), FT_Long(index), &face)) return std::nullopt;
    std::optional<fonts::GlyphOutline> result;
    // The axes must be set before the glyph is loaded, as loading applies them.
    text_raster::set_variation_axes(face, axes);
    // A glyph without points, such as a space, gives no outline at all instead of an empty one.
    if (!FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0) {
        FT_Outline_Funcs funcs{ft_move, ft_line, ft_conic, ft_cubic, 0, 0};
        Decompose d;
        if (!FT_Outline_Decompose(&face->glyph->outline, &funcs, &d)) {
            // The last contour has no following move to close it.
            if (d.open) d.push(Verb::Close, {});
            result = std::move(d.out);
        }
    }
    FT_Done_Face(face);
    return result;
}

std::optional<fonts::AscentDescent> host_ascent_descent(std::span<const std::uint8_t> data, std::uint32_t index,
                                                        std::span<const fonts::AxisValue> coords, double size) {
    if (data.empty() || data.size() > 0x7fffffff) return std::nullopt;
    // HarfBuzz reads the bytes in place too; everything made from them is released before the
    // return.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()), unsigned(data.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, index);
    // The face holds its own reference to the blob.
    hb_blob_destroy(blob);
    std::optional<fonts::AscentDescent> out;
    // For unusable data or a wrong index HarfBuzz answers an empty face, not null, and its glyph
    // count of 0 shows that.
    if (hb_face_get_glyph_count(face) > 0) {
        hb_font_t* font = hb_font_create(face);
        std::vector<hb_variation_t> vars;
        for (const auto& a : coords) vars.push_back({a.tag, a.value});
        if (!vars.empty()) hb_font_set_variations(font, vars.data(), unsigned(vars.size()));
        hb_position_t asc = 0, desc = 0;
        double upem = hb_face_get_upem(face);
        if (hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &asc) &&
            hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &desc) && upem > 0)
            out = fonts::AscentDescent{asc * size / upem, -desc * size / upem};
        hb_font_destroy(font);
    }
    hb_face_destroy(face);
    return out;
}

fonts::RenderOptions host_render_options() {
    fonts::RenderOptions o;
    o.engine = fonts::PreviewEngine::WebKit;
    // Ascent and descent are thus read through HarfBuzz by the function above.
    o.text_stack.stack = fonts::TextStack::CoreText{host_ascent_descent};
    return o;
}

bool SystemFonts::is_empty() const { return HostFonts::instance().is_empty(); }
std::optional<FaceId> SystemFonts::donor(char32_t c, const fonts::DonorRequest& request) const {
    return HostFonts::instance().donor(c, request);
}
std::optional<fonts::FaceInfo> SystemFonts::face(FaceId id) const { return HostFonts::instance().face(id); }
bool SystemFonts::preview_emboldens(FaceId id, std::uint16_t weight) const {
    return HostFonts::instance().preview_emboldens(id, weight);
}
std::shared_ptr<const fonts::LabelDonor> SystemFonts::label_donor(FaceId id, std::uint16_t weight) const {
    return HostFonts::instance().label_donor(id, weight);
}
// Looks the id up in the database passed in, not in that of HostFonts, so ids from donor() don't
// belong here. The axes are chosen as in label_donor(), which keeps both kinds of outline alike at
// the same weight.
std::optional<fonts::OutlineFallbackFn> SystemFonts::outline_fallback() const {
    return fonts::OutlineFallbackFn(
        [](const fonts::FontDatabase& db, FaceId id, std::uint16_t weight, std::uint16_t glyph)
            -> std::optional<fonts::GlyphOutline> {
            const fonts::FaceInfo* f = db.face(id);
            if (!f) return std::nullopt;
            auto t = label_text::SfntTables::parse(f->data.span(), f->index);
            bool stat = t && t->has(make_tag('S', 'T', 'A', 'T'));
            auto axes = label_text::preview_axes(float(weight), fonts::PreviewEngine::WebKit, stat);
            return freetype_outline(f->data.span(), f->index, axes, glyph);
        });
}
std::string SystemFonts::cache_id() const { return "velmorant_desktop_lib::host_fonts::SystemFonts"; }

}  // namespace vel::host_fonts
