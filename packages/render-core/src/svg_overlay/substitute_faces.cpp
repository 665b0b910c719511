/*
 * Picks a replacement face for a character that a text's own face cannot draw, for SVG renders
 * through SvgSubstitutes and for labels through label_donors. Both ask the host's donor service
 * when it has fonts, and otherwise rank the built-in faces that contain the character. A host face
 * is added to the render's database on first use and found again through donor_map_, while
 * emboldened_ gathers the faces that need synthetic bold. SvgSubstitutes holds the context by
 * reference, so the context must outlive it and its selectors.
 */
#include "svg_overlay/substitute_faces.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "font_db/sfnt.h"

namespace vel::svg_overlay {

using fonts::FaceId;
using fonts::FontStyle;

// Keys compare style first, as false sorts before true, then weight distance. For Normal 600, a
// Normal 400 gives (false, 200), a Normal 700 gives (false, 100) and an Italic 600 gives (true,
// 0), so the Normal 700 wins.
std::optional<FaceId> rank_builtin(const fonts::FontDatabase& db, std::span<const FaceId> candidates, FontStyle style,
                                   std::uint16_t weight) {
    std::optional<FaceId> best;
    std::tuple<bool, int> best_key{true, 0};
    for (FaceId id : candidates) {
        // An id the database does not know keeps this worst key, so it wins only when nothing
        // better is listed.
        std::tuple<bool, int> key{true, 65535};
        if (const fonts::FaceInfo* f = db.face(id)) key = {f->style != style, std::abs(int{f->weight} - int{weight})};
        // Strictly better only: the first of equal keys stays.
        if (!best || key < best_key) {
            best = id;
            best_key = key;
        }
    }
    return best;
}

std::uint8_t family_kind(const fonts::FaceInfo& face) {
    // Only the first family name counts. Custom faces were renamed when the context was built, so
    // they come out as 0 whatever their design.
    if (face.families.empty()) return 0;
    const std::string& name = face.families.front().name;
    if (name == "Lora" || name == "Playfair Display") return 1;
    if (name == "JetBrains Mono") return 2;
    return 0;
}

std::shared_ptr<SvgSubstitutes> SvgSubstitutes::make(const FontContext& ctx) {
    // The constructor is private, which rules out make_shared. The object must be owned by a
    // shared_ptr from the start because selector() calls shared_from_this.
    return std::shared_ptr<SvgSubstitutes>(new SvgSubstitutes(ctx));
}

svg_text::FallbackSelector SvgSubstitutes::selector() {
    auto self = shared_from_this();
    return [self](char32_t c, std::span<const FaceId> used, std::uint16_t w, svg_text::DatabaseHandle& db) {
        return self->select(c, used, w, db);
    };
}

std::vector<FaceId> SvgSubstitutes::emboldened() const {
    // Returns a copy made under the lock, so the caller can walk it while select is still adding
    // faces.
    std::lock_guard lock(emboldened_mutex_);
    return emboldened_;
}

std::optional<FaceId> SvgSubstitutes::select(char32_t c, std::span<const FaceId> used, std::uint16_t w,
                                             svg_text::DatabaseHandle& db) {
    // used[0] is taken as the text's primary face: its style steers the choice, so without it
    // there is nothing to match against.
    if (used.empty() || !db) return std::nullopt;
    const fonts::FaceInfo* base = db->face(used[0]);
    if (!base) return std::nullopt;
    auto in_used = [&](FaceId id) { return std::find(used.begin(), used.end(), id) != used.end(); };

    if (!ctx_.donor || ctx_.donor->is_empty()) {
        // Faces already tried are left out, so repeated calls for one character move down the
        // ranking until no candidate remains.
        std::vector<FaceId> candidates;
        for (FaceId id : *ctx_.fonts.builtin)
            if (!in_used(id) && fonts::has_char(*db, id, c)) candidates.push_back(id);
        return rank_builtin(*db, candidates, base->style, w);
    }

    fonts::DonorRequest req;
    req.face = used[0];
    req.db = db.get();
    req.weight = w;
    req.stretch = base->stretch;
    req.style = base->style;
    req.kind = family_kind(*base);
    const auto host = ctx_.donor->donor(c, req);
    if (!host) return std::nullopt;

    // Held from the lookup to the insertion, so two threads cannot add the same host face twice.
    // The stored ids belong to one render's database, so one object must not serve renders with
    // separate databases.
    std::lock_guard lock(map_mutex_);
    FaceId id;
    if (auto it = donor_map_.find(*host); it != donor_map_.end()) {
        id = it->second;
    } else {
        auto info = ctx_.donor->face(*host);
        if (!info) return std::nullopt;
        // Copies the database first when it is the context's (shared) one.
        id = svg_text::make_mut(db).push_face_info(std::move(*info));
        donor_map_.emplace(*host, id);
    }
    // Tested only now because used holds render ids, while the host answers with ids of its own
    // that must first be mapped.
    if (in_used(id)) return std::nullopt;  // this system face was tried already
    if (ctx_.donor->preview_emboldens(*host, w)) {
        // Taken while map_mutex_ is held. emboldened() takes this lock alone, so the two cannot
        // deadlock.
        std::lock_guard elock(emboldened_mutex_);
        if (std::find(emboldened_.begin(), emboldened_.end(), id) == emboldened_.end()) emboldened_.push_back(id);
    }
    return id;
}

namespace {

// The first PostScript name record of the Unicode platform, or of Windows with
// encoding 0 or 1.
std::optional<std::string> post_script_name(const fonts::SfntFace& face) {
    for (const auto& n : face.names())
        if (n.name_id == 6 && (n.platform == 0 || (n.platform == 3 && (n.encoding == 0 || n.encoding == 1))))
            return n.text;
    return std::nullopt;
}

bool is_italic(const fonts::SfntFace& face) {
    auto os2 = face.table(fonts::make_tag('O', 'S', '/', '2'));
    // The italic flag is bit 0 of the big-endian fsSelection field at bytes 62 and 63, so the
    // table must hold at least 64 bytes.
    if (!os2 || os2->size() < 64) return false;
    return ((*os2)[63] & 1u) != 0;
}

}  // namespace

std::vector<std::shared_ptr<const fonts::LabelDonor>> label_donors(const FontContext& ctx,
                                                                   const fonts::SharedBytes& label_font,
                                                                   std::uint16_t weight, std::uint8_t kind,
                                                                   std::span<const char32_t> chars) {
    // Entry i always belongs to chars[i] and stays null when no substitute is found. An unreadable
    // label font therefore gives a full-length list of nulls, not an empty one.
    std::vector<std::shared_ptr<const fonts::LabelDonor>> out(chars.size());
    auto label = fonts::SfntFace::parse(label_font.span(), 0);
    if (!label || !label->units_per_em()) return out;

    if (!ctx.donor || ctx.donor->is_empty()) {
        const auto name = post_script_name(*label);
        const FontStyle style = is_italic(*label) ? FontStyle::Italic : FontStyle::Normal;
        const fonts::FontDatabase& db = *ctx.fonts.db;
        // Characters won by the same face share one donor object.
        std::map<FaceId, std::shared_ptr<const fonts::LabelDonor>> made;
        for (size_t i = 0; i < chars.size(); ++i) {
            std::vector<FaceId> candidates;
            for (FaceId id : *ctx.fonts.builtin) {
                const fonts::FaceInfo* f = db.face(id);
                // A built-in label font never gets itself as its substitute.
                if (!f || (name && f->post_script_name == *name)) continue;
                if (fonts::has_char(db, id, chars[i])) candidates.push_back(id);
            }
            auto winner = rank_builtin(db, candidates, style, weight);
            if (!winner) continue;
            // operator[] creates a null entry the first time a face wins, and the block below
            // fills it in.
            auto& donor = made[*winner];
            if (!donor) {
                const fonts::FaceInfo* f = db.face(*winner);
                auto d = std::make_shared<fonts::LabelDonor>();
                d->name = f->post_script_name;
                d->data = f->data;
                d->index = f->index;
                donor = std::move(d);
            }
            out[i] = donor;
        }
        return out;
    }

    // Ask the host about a private copy of the label font.
    fonts::FontDatabase private_db;
    const auto ids = private_db.load_font_data(
        fonts::SharedBytes(std::vector<std::uint8_t>(label_font.data(), label_font.data() + label_font.size())));
    if (ids.empty()) return out;
    const fonts::FaceInfo* base = private_db.face(ids[0]);
    std::map<FaceId, std::shared_ptr<const fonts::LabelDonor>> answers;
    for (size_t i = 0; i < chars.size(); ++i) {
        fonts::DonorRequest req;
        req.face = ids[0];
        req.db = &private_db;
        req.weight = weight;
        req.stretch = base->stretch;
        req.style = base->style;
        req.kind = kind;
        const auto host = ctx.donor->donor(chars[i], req);
        if (!host) continue;
        auto it = answers.find(*host);
        // The host is asked for a face's label data once, and later characters with the same
        // answer reuse it.
        if (it == answers.end()) it = answers.emplace(*host, ctx.donor->label_donor(*host, weight)).first;
        out[i] = it->second;
    }
    return out;
}

}  // namespace vel::svg_overlay
