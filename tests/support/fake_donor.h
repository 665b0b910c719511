// A scripted FallbackDonor for tests of the substitute-face paths, standing in
// for the host's system font service.
//
// Empty mode knows no face at all. Table mode answers from rows set up before
// the donor is shared: which face donates which character (optionally only for
// one family kind), what each face is, from which weight the preview emboldens
// it, and the outline callbacks. After set-up every operation is thread-safe;
// calls are counted and requests logged so tests can see what was asked.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "fonts/fallback_donor.h"

namespace vel::test {

class FakeDonor final : public fonts::FallbackDonor {
public:
    // Knows no face: is_empty() is true and every lookup gives nothing.
    static std::shared_ptr<FakeDonor> empty_host();
    // Starts an empty table; add rows, then share the object.
    static std::shared_ptr<FakeDonor> table();

    // ---- set-up (before the donor is shared) ----
    FakeDonor& add_face(fonts::FaceId id, fonts::FaceInfo info);
    // `c` is donated by `face`; with a kind, only to requests of that family kind.
    FakeDonor& map_char(char32_t c, fonts::FaceId face, std::optional<std::uint8_t> kind = std::nullopt);
    // The preview draws `face` with synthetic bold from `min_weight` on.
    FakeDonor& embolden_from(fonts::FaceId face, std::uint16_t min_weight);
    // The outline callback given to every label donor.
    FakeDonor& set_label_outline(fonts::LabelOutlineFn fn);
    FakeDonor& set_outline_fallback(fonts::OutlineFallbackFn fn);

    // ---- the interface ----
    bool is_empty() const override;
    std::optional<fonts::FaceId> donor(char32_t c, const fonts::DonorRequest& request) const override;
    std::optional<fonts::FaceInfo> face(fonts::FaceId id) const override;
    bool preview_emboldens(fonts::FaceId id, std::uint16_t weight) const override;
    std::shared_ptr<const fonts::LabelDonor> label_donor(fonts::FaceId id, std::uint16_t weight) const override;
    std::optional<fonts::OutlineFallbackFn> outline_fallback() const override;
    std::string cache_id() const override;

    // ---- what was asked ----
    struct LoggedRequest {
        char32_t c;
        fonts::DonorRequest request;
    };
    std::vector<LoggedRequest> donor_requests() const;
    std::size_t donor_calls() const { return donor_calls_.load(); }
    std::size_t label_donor_calls() const { return label_donor_calls_.load(); }

private:
    explicit FakeDonor(bool empty) : empty_(empty) {}

    struct CharRow {
        char32_t c;
        fonts::FaceId face;
        std::optional<std::uint8_t> kind;
    };

    bool empty_;
    std::map<fonts::FaceId, fonts::FaceInfo> faces_;
    std::vector<CharRow> chars_;
    std::map<fonts::FaceId, std::uint16_t> embolden_from_;
    fonts::LabelOutlineFn label_outline_;
    std::optional<fonts::OutlineFallbackFn> outline_fallback_;

    mutable std::mutex mutex_;  // guards the two members below
    mutable std::vector<LoggedRequest> log_;
    // One shared donor per (face, emboldened), so repeated asks give the same donor.
    mutable std::map<std::tuple<fonts::FaceId, bool>, std::shared_ptr<const fonts::LabelDonor>> donors_;
    mutable std::atomic<std::size_t> donor_calls_{0};
    mutable std::atomic<std::size_t> label_donor_calls_{0};
};

}  // namespace vel::test
