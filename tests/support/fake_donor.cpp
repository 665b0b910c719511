/*
 * Answers font donor queries from tables that a test fills through chained setters, with no real
 * font lookup. A character lookup yields a face id, which face() and label_donor() then resolve in
 * the face table. The mutex covers only the request log and the cached label donors, so the tables
 * must be complete before other threads start asking. A donor from empty_host() finds nothing,
 * whatever its tables hold.
 */
#include "support/fake_donor.h"

namespace vel::test {

using fonts::FaceId;

std::shared_ptr<FakeDonor> FakeDonor::empty_host() { return std::shared_ptr<FakeDonor>(new FakeDonor(true)); }
std::shared_ptr<FakeDonor> FakeDonor::table() { return std::shared_ptr<FakeDonor>(new FakeDonor(false)); }

FakeDonor& FakeDonor::add_face(FaceId id, fonts::FaceInfo info) {
    faces_.insert_or_assign(id, std::move(info));
    return *this;
}

FakeDonor& FakeDonor::map_char(char32_t c, FaceId face, std::optional<std::uint8_t> kind) {
    // Rows are appended, never replaced, so for the same character the earlier one wins. A row
    // without a kind matches every request.
    chars_.push_back({c, face, kind});
    return *this;
}

FakeDonor& FakeDonor::embolden_from(FaceId face, std::uint16_t min_weight) {
    embolden_from_.insert_or_assign(face, min_weight);
    return *this;
}

FakeDonor& FakeDonor::set_label_outline(fonts::LabelOutlineFn fn) {
    label_outline_ = std::move(fn);
    return *this;
}

FakeDonor& FakeDonor::set_outline_fallback(fonts::OutlineFallbackFn fn) {
    outline_fallback_ = std::move(fn);
    return *this;
}

bool FakeDonor::is_empty() const { return empty_ || faces_.empty(); }

std::optional<FaceId> FakeDonor::donor(char32_t c, const fonts::DonorRequest& request) const {
    ++donor_calls_;
    {
        // Logged before the empty check, so requests to an empty host are recorded too.
        std::lock_guard lock(mutex_);
        log_.push_back({c, request});
    }
    if (empty_) return std::nullopt;
    for (const CharRow& row : chars_) {
        if (row.c != c) continue;
        if (row.kind && *row.kind != request.kind) continue;
        // A row whose face was never added is passed over, and a later row may still answer.
        if (!faces_.contains(row.face)) continue;
        return row.face;
    }
    return std::nullopt;
}

std::optional<fonts::FaceInfo> FakeDonor::face(FaceId id) const {
    if (empty_) return std::nullopt;
    auto it = faces_.find(id);
    if (it == faces_.end()) return std::nullopt;
    return it->second;
}

bool FakeDonor::preview_emboldens(FaceId id, std::uint16_t weight) const {
    if (empty_) return false;
    auto it = embolden_from_.find(id);
    // The threshold is inclusive: with 600, weight 599 is not emboldened and 600 is.
    return it != embolden_from_.end() && weight >= it->second;
}

std::shared_ptr<const fonts::LabelDonor> FakeDonor::label_donor(FaceId id, std::uint16_t weight) const {
    ++label_donor_calls_;
    if (empty_) return nullptr;
    auto it = faces_.find(id);
    if (it == faces_.end()) return nullptr;
    const bool bold = preview_emboldens(id, weight);
    std::lock_guard lock(mutex_);
    // Keyed by boldness, not weight: with a threshold of 600, weights 600 and 700 share one donor
    // and 400 gets another. An entry is built once, so later changes to the face or the label
    // outline do not reach it.
    auto& slot = donors_[{id, bold}];
    if (!slot) {
        auto d = std::make_shared<fonts::LabelDonor>();
        d->name = it->second.post_script_name;
        d->data = it->second.data;
        d->outline = label_outline_;
        d->index = it->second.index;
        d->preview_emboldens = bold;
        slot = std::move(d);
    }
    return slot;
}

std::optional<fonts::OutlineFallbackFn> FakeDonor::outline_fallback() const {
    if (empty_) return std::nullopt;
    return outline_fallback_;
}

std::string FakeDonor::cache_id() const { return empty_ ? "fake-donor:empty" : "fake-donor:table"; }

std::vector<FakeDonor::LoggedRequest> FakeDonor::donor_requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

}  // namespace vel::test
