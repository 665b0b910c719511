// The logo library: PNG files stored byte for byte under their content hash,
// listed in logos.json.
#pragma once

#include <string>

#include "commands/dispatch.h"
#include "libraries/asset_store.h"

namespace vel::libraries {

struct LogoPreview {
    std::string data_url;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

Result<LogoEntry> add_logo(const shell::AppHandle& app, const std::string& source_path, const std::string& display_name);
Result<std::vector<LogoEntry>> list_logos(const shell::AppHandle& app);
Result<void> delete_logo(const shell::AppHandle& app, const std::string& id);
Result<LogoEntry> rename_logo(const shell::AppHandle& app, const std::string& id, const std::string& new_name);
Result<std::string> logo_path(const shell::AppHandle& app, const std::string& id);
Result<std::string> logo_data_url(const shell::AppHandle& app, const std::string& id);
// Reading and decoding run on the runtime's blocking pool.
Result<LogoPreview> logo_preview(shell::AppHandle& app, const std::string& id);

// The display name a picked file gets: its stem, or "Untitled logo".
std::string picked_logo_name(const std::string& path);

Result<json::Ordered> cmd_add_logo(const commands::Args& a);
Result<json::Ordered> cmd_list_logos(const commands::Args& a);
Result<json::Ordered> cmd_delete_logo(const commands::Args& a);
Result<json::Ordered> cmd_rename_logo(const commands::Args& a);
Result<json::Ordered> cmd_get_logo_path(const commands::Args& a);
Result<json::Ordered> cmd_get_logo_data_url(const commands::Args& a);
Result<json::Ordered> cmd_get_logo_preview(const commands::Args& a);
Result<json::Ordered> cmd_pick_and_add_logo(const commands::Args& a);

}  // namespace vel::libraries
