// The folder-picker commands and the scripted answers of test builds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "commands/dispatch.h"

namespace vel::shell {

// open_folder / pick_export_folder: the chosen folder's path, or null on cancel.
Result<json::Ordered> cmd_open_folder(const commands::Args& a);
Result<json::Ordered> cmd_pick_export_folder(const commands::Args& a);

// A file chooser from a command's task: the scripted answer in test builds,
// else the shell's dialog. Nothing when cancelled.
std::optional<std::filesystem::path> choose_file(const commands::Args& a, const std::vector<FileFilter>& filters);
std::optional<std::filesystem::path> choose_save_file(const commands::Args& a, std::string_view suggested_name,
                                                      const std::vector<FileFilter>& filters);

// A path's display text: bytes that are not UTF-8 become U+FFFD.
std::string display_path(const std::filesystem::path& p);

#ifdef VELMORANT_TEST_HOOKS
// A scripted answer from the environment variable `name`: nothing when unset;
// the value itself; or, for "@FILE", the first line of FILE, which is taken
// off (a queue the tests fill while the app runs; empty answers "cancel").
std::optional<std::string> scripted_answer(const char* name);

// VELMORANT_TEST_DIALOG: nothing when unset; otherwise the answer a dialog
// gives ("cancel" = no path).
std::optional<std::optional<std::filesystem::path>> scripted_dialog_answer();

// Appends one line to "{FILE}.log" when `name` is set to "@FILE".
void log_scripted(const char* name, const std::string& line);
#endif

}  // namespace vel::shell
