// One photo of an export batch, from its source file to the written JPEG or
// PNG. Always answers with a result: a failing step ends only this photo.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fonts/font_store.h"
#include "json/document.h"
#include "scene/image_records.h"
#include "scene/style_records.h"
#include "scene/warning_details.h"
#include "svg_overlay/font_context.h"

namespace vel::host_export {

inline constexpr const char* kSkippedText = "Skipped (file exists)";

struct ExportResult {
    bool success = false;
    std::string output_path;           // "" when the photo failed
    std::optional<std::string> error;  // null after a successful export
    std::vector<std::string> warnings;
    scene::WarningDetails warning_details;

    static ExportResult failure(std::string message);
    // Keys success, output_path, error, warnings, then warning_details only
    // when one of its lists has an entry.
    json::Ordered serialize() const;
};

ExportResult export_single_image_with(const scene::ExportImageData& image, const scene::ExportProfile& profile,
                                      const scene::LabelStyleExport& style,
                                      const scene::AnchorStyleExport& anchor_style, const std::string& output_dir,
                                      double preview_width, const std::string& existing_files,
                                      const fonts::FontStore& fonts, const svg_overlay::FontContext& context);

}  // namespace vel::host_export
