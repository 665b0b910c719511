// The export command: DNG sources are converted first, one after the other
// ("preparing"), then every photo is rendered in parallel ("exporting").
// Results stand in the order of the request's photos whatever the order in
// which they finish.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands/dispatch.h"
#include "host_export/export_single.h"
#include "json/document.h"
#include "json/read.h"
#include "scene/image_records.h"
#include "scene/style_records.h"
#include "shell/app.h"

namespace vel::host_export {

struct ExportParams {
    std::vector<scene::ExportImageData> images;
    scene::ExportProfile profile;
    scene::LabelStyleExport style;
    scene::AnchorStyleExport anchor_style;
    std::string output_dir;
    std::string existing_files;  // "skip", "rename", anything else overwrites
    double preview_width = 0;
    std::map<std::string, std::string> custom_font_paths;

    static const json::RecordSpec<ExportParams>& record_spec();
    static Result<ExportParams> deserialize(json::Node n) { return record_spec().read(n); }
};

struct ExportRequest {
    std::vector<scene::ExportImageData> images;
    scene::ExportProfile profile;
    std::string output_dir;
    std::string existing_files;
    double preview_width = 0;
    std::map<std::string, std::string> custom_font_paths;
};

struct BatchExportResult {
    std::uint64_t total = 0;
    std::uint64_t successful = 0;
    std::uint64_t failed = 0;
    std::vector<ExportResult> results;

    json::Ordered serialize() const;
};

// {done, phase, total}, in that key order.
json::Ordered progress_payload(std::uint64_t done, std::uint64_t total, const char* phase);

using ProgressCallback = std::function<void(const json::Ordered& payload)>;

struct BatchOptions {
    unsigned workers = 0;  // 0: sized to the processors and the memory
};

// Workers for a batch: one per processor, capped so the photos in flight fit
// in the available memory, never more than the photos.
unsigned batch_workers(std::size_t photos);

BatchExportResult export_batch(const ExportRequest& request, const scene::LabelStyleExport& style,
                               const scene::AnchorStyleExport& anchor_style, const ProgressCallback& progress,
                               const BatchOptions& options = {});

// The whole command: the preparation phase, then export_batch.
BatchExportResult export_images(ExportParams params, const ProgressCallback& progress);

Result<json::Ordered> cmd_export_images(const commands::Args& a);

// Before a run: why the folder {path} takes no files (a text), or null.
Result<json::Ordered> cmd_export_folder_check(const commands::Args& a);

}  // namespace vel::host_export
