#include "shell/dialogs.h"

#include <glib.h>

#include <cstdlib>

namespace vel::shell {
namespace {

Result<json::Ordered> pick_folder_command(const commands::Args& a) {
    std::optional<std::filesystem::path> chosen;
#ifdef VELMORANT_TEST_HOOKS
    if (auto scripted = scripted_dialog_answer()) {
        chosen = *scripted;
    } else
#endif
    {
        // Blocks this task's worker while the picker runs on the main loop.
        chosen = a.app()->pick_folder();
    }
    if (!chosen) return json::Ordered(nullptr);
    return json::Ordered(display_path(*chosen));
}

}  // namespace

std::string display_path(const std::filesystem::path& p) {
    const std::string& s = p.native();
    gchar* valid = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

std::optional<std::filesystem::path> choose_file(const commands::Args& a, const std::vector<FileFilter>& filters) {
#ifdef VELMORANT_TEST_HOOKS
    if (auto scripted = scripted_dialog_answer()) return *scripted;
#endif
    return a.app()->pick_file(filters);
}

std::optional<std::filesystem::path> choose_save_file(const commands::Args& a, std::string_view suggested_name,
                                                      const std::vector<FileFilter>& filters) {
#ifdef VELMORANT_TEST_HOOKS
    if (auto scripted = scripted_dialog_answer()) return *scripted;
#endif
    return a.app()->pick_save_file(suggested_name, filters);
}

Result<json::Ordered> cmd_open_folder(const commands::Args& a) { return pick_folder_command(a); }
Result<json::Ordered> cmd_pick_export_folder(const commands::Args& a) { return pick_folder_command(a); }

#ifdef VELMORANT_TEST_HOOKS
std::optional<std::optional<std::filesystem::path>> scripted_dialog_answer() {
    const char* v = std::getenv("VELMORANT_TEST_DIALOG");
    if (!v) return std::nullopt;
    if (std::string_view(v) == "cancel") return std::optional<std::filesystem::path>{};
    return std::optional<std::filesystem::path>{std::filesystem::path(v)};
}
#endif

}  // namespace vel::shell
