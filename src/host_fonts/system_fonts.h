// The system font service on Linux: the substitute faces the web view would
// take from fontconfig for characters a label face lacks, whether it would
// embolden them, their face data and outlines, and the line metrics WebKitGTK
// uses. One service per process, built on first use, shared by every export
// worker.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "font_db/font_database.h"
#include "fonts/fallback_donor.h"
#include "fonts/render_options.h"

namespace vel::host_fonts {

// A face fontconfig knows, before its file is loaded.
struct SystemFace {
    std::string file;
    std::uint32_t index = 0;
    std::string family;
    std::string post_script_name;
};

// What the fontconfig search answered for a character.
struct Pick {
    std::string post_script_name;
    std::string family;
    std::string file;
    std::uint32_t index = 0;
};

struct PickRequest {
    std::uint16_t weight = 400;
    fonts::FontStyle style = fonts::FontStyle::Normal;
    std::string avoid_post_script_name;  // the requesting face itself
};

// The first scalable face of fontconfig's sorted set for the character that
// covers it, skipping the requesting face. Fontconfig's configuration and
// locale (FONTCONFIG_FILE, LANG) decide the order, as they do for WebKitGTK.
std::optional<Pick> fontconfig_fallback(char32_t c, const PickRequest& request);

class HostFonts {
public:
    static HostFonts& instance();

    bool is_empty() const;
    std::optional<fonts::FaceId> donor(char32_t c, const fonts::DonorRequest& request);
    std::optional<fonts::FaceInfo> face(fonts::FaceId id) const;
    bool preview_emboldens(fonts::FaceId id, std::uint16_t weight);
    std::shared_ptr<const fonts::LabelDonor> label_donor(fonts::FaceId id, std::uint16_t weight);
    // Outline of a glyph of a database face, in font units (FreeType).
    std::optional<fonts::GlyphOutline> outline(fonts::FaceId id, std::uint16_t glyph) const;

    const std::vector<std::string>& families() const { return families_; }
    // Times fontconfig was searched (cache misses); for tests.
    std::size_t searches() const;

private:
    HostFonts();
    std::optional<fonts::FaceId> installed_face(const Pick& pick);

    std::vector<SystemFace> system_;
    std::vector<std::string> families_;

    mutable std::shared_mutex db_lock_;
    fonts::FontDatabase db_;

    mutable std::mutex donor_lock_;
    std::map<std::tuple<char32_t, std::string, std::string, std::uint16_t, int, int>, std::optional<fonts::FaceId>>
        donor_cache_;
    std::size_t searches_ = 0;


    std::mutex label_lock_;
    std::map<std::pair<fonts::FaceId, bool>, std::shared_ptr<const fonts::LabelDonor>> label_cache_;
};

// The render core's substitute-font interface over the one HostFonts.
class SystemFonts final : public fonts::FallbackDonor {
public:
    bool is_empty() const override;
    std::optional<fonts::FaceId> donor(char32_t c, const fonts::DonorRequest& request) const override;
    std::optional<fonts::FaceInfo> face(fonts::FaceId id) const override;
    bool preview_emboldens(fonts::FaceId id, std::uint16_t weight) const override;
    std::shared_ptr<const fonts::LabelDonor> label_donor(fonts::FaceId id, std::uint16_t weight) const override;
    std::optional<fonts::OutlineFallbackFn> outline_fallback() const override;
    std::string cache_id() const override;
};

// Outline of a glyph of face data (FreeType, unscaled, variations applied).
std::optional<fonts::GlyphOutline> freetype_outline(std::span<const std::uint8_t> data, std::uint32_t index,
                                                    std::span<const fonts::AxisValue> axes, std::uint16_t glyph);

// WebKitGTK's ascent and descent: hhea, or the typo metrics when
// USE_TYPO_METRICS is set, with MVAR deltas at the coordinates; at `size`.
std::optional<fonts::AscentDescent> host_ascent_descent(std::span<const std::uint8_t> face, std::uint32_t index,
                                                        std::span<const fonts::AxisValue> coords, double size);

// The render options an export on this host uses.
fonts::RenderOptions host_render_options();

}  // namespace vel::host_fonts
