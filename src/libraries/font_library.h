// The font library: TrueType and OpenType files stored under "custom:" and
// their content hash, listed in fonts.json with names from their name table.
#pragma once

#include <optional>
#include <string>

#include "commands/dispatch.h"
#include "libraries/asset_store.h"

namespace vel::libraries {

struct ListedFont {
    FontEntry entry;
    std::optional<std::string> preview_tracking;  // "tighter" or "looser"
};

Result<FontEntry> add_font(const shell::AppHandle& app, const std::string& source_path);
Result<std::vector<ListedFont>> list_fonts(const shell::AppHandle& app);
Result<void> delete_font(const shell::AppHandle& app, const std::string& id);
Result<FontEntry> rename_font(const shell::AppHandle& app, const std::string& id, const std::string& new_name);
Result<std::string> font_path(const shell::AppHandle& app, const std::string& id);
Result<std::string> font_data_url(const shell::AppHandle& app, const std::string& id);

Result<json::Ordered> cmd_add_font(const commands::Args& a);
Result<json::Ordered> cmd_list_fonts(const commands::Args& a);
Result<json::Ordered> cmd_delete_font(const commands::Args& a);
Result<json::Ordered> cmd_rename_font(const commands::Args& a);
Result<json::Ordered> cmd_get_font_path(const commands::Args& a);
Result<json::Ordered> cmd_get_font_data_url(const commands::Args& a);
Result<json::Ordered> cmd_pick_and_add_font(const commands::Args& a);

}  // namespace vel::libraries
