/*
 * Lets commands ask the user for a folder or a file. In test builds a scripted answer, when there
 * is one, takes the place of the dialog; otherwise the request goes to the application. Scripted
 * answers come from an environment variable or a queue file, whose reads, rewrites and log lines
 * share one mutex.
 */
#include "shell/dialogs.h"

#include "shell/glib_owner.h"


#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

namespace vel::shell {
namespace {

Result<json::Ordered> pick_folder_command(const commands::Args& a) {
    std::optional<std::filesystem::path> chosen;
#ifdef VELMORANT_TEST_HOOKS
    if (auto scripted = scripted_dialog_answer()) {
        // An empty inner value is a scripted cancel: it ends as null below, and no picker opens.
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
    return take_text(g_utf8_make_valid(s.data(), static_cast<gssize>(s.size())));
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
namespace {
// Dialogs answer from several threads (command tasks, the main loop).
std::mutex g_queue_mutex;
}  // namespace

std::optional<std::string> scripted_answer(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    if (v[0] != '@') return std::string(v);
    const std::string file(v + 1);
    // Held from the read to the rewrite; otherwise two dialogs at once could take the same line.
    std::lock_guard lock(g_queue_mutex);
    std::string text;
    {
        // The inner block closes the reader before the file is truncated below.
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t nl = text.find('\n');
    // With "/a\n/b\n" this takes "/a" and leaves "/b\n". Without a newline, npos makes substr take
    // the whole text and the file ends empty. A missing file reads as empty, so it cancels.
    std::string first = text.substr(0, nl);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << (nl == std::string::npos ? "" : text.substr(nl + 1));
    return first.empty() ? std::string("cancel") : first;
}

void log_scripted(const char* name, const std::string& line) {
    const char* v = std::getenv(name);
    if (!v || v[0] != '@') return;
    std::lock_guard lock(g_queue_mutex);
    std::ofstream(std::string(v + 1) + ".log", std::ios::binary | std::ios::app) << line << '\n';
}

std::optional<std::optional<std::filesystem::path>> scripted_dialog_answer() {
    auto v = scripted_answer("VELMORANT_TEST_DIALOG");
    if (!v) return std::nullopt;
    // The outer value is set but holds nothing; a plain nullopt would mean no script, and the real
    // dialog would open.
    if (*v == "cancel") return std::optional<std::filesystem::path>{};
    return std::optional<std::filesystem::path>{std::filesystem::path(*v)};
}
#endif

}  // namespace vel::shell
