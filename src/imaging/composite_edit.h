// The composite_edit command: an edit returned by the image-editing service
// becomes a finished JPEG beside the photo (in its ".velmorant" folder),
// aligned to the original and carrying the original's metadata.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/dispatch.h"
#include "common/result.h"
#include "json/read.h"

namespace vel::imaging {

struct CompositeEditParams {
    std::string original_path;
    std::optional<std::string> edit_jpeg_base64;
    std::optional<std::string> edit_jpeg_path;
    std::optional<std::string> output_path;
    std::optional<std::string> action;
    std::optional<double> blur_frac;
    std::optional<double> detail_gain;
    std::optional<bool> replace_mask;
    std::optional<bool> direct;
    static const json::RecordSpec<CompositeEditParams>& record_spec();
};

struct CompositeEditResult {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double mask_frac = 0;
    float align_shift_px = 0;
    std::string cache_path;
    json::Ordered to_json() const;
};

// "edit-{stem}-{action}-{stamp}.jpg"; the stem is "image" when the path has
// none or it is not valid UTF-8.
std::string composite_file_name(const std::string& original_path, const std::string& action, std::uint64_t stamp);

// The ".velmorant" folder beside the photo, created with its parents; the
// cache folder when the path has no folder or the folder cannot be made.
std::filesystem::path composite_folder(const std::string& original_path);

// Errors: "bad action: {}", "DNG decode failed", "open failed: {}",
// "bad base64: {}", "recovery read failed: {}", "edit_jpeg_base64 or
// edit_jpeg_path required", "edit decode failed: {}", "provider changed aspect
// ratio ({:.3} vs {:.3}) — refusing to composite", "jpeg encode failed: {}",
// "write failed: {}".
Result<CompositeEditResult> composite_edit(const CompositeEditParams& p);

Result<json::Ordered> cmd_composite_edit(const commands::Args& a);

}  // namespace vel::imaging
