// Where an exported photo goes: the checks on names that arrive with export
// presets, the existing-files policies, and the write that puts a finished
// file under its name in one step.
#pragma once

#include <string>
#include <string_view>
#include <cstdint>
#include <optional>
#include <span>

#include "common/result.h"

namespace vel::host_export {

// A file name with "/" or NUL, ".", "..", or empty; or a folder with a ".."
// component: "Invalid output name: {}". Presets come in bundles from other
// people, so neither may climb out of the chosen folder.
Result<void> check_output_name(std::string_view folder, std::string_view file_name);

// True when something is at the path (links followed; a folder counts).
bool path_exists(const std::string& path);

std::string join_path(std::string_view folder, std::string_view file_name);

// "photo.jpg" -> "photo_3.jpg"; "archive" -> "archive_3"; ".jpg" -> "_3.jpg".
std::string numbered_name(std::string_view file_name, std::uint64_t n);

// Creates the output folder with its parents; an existing folder (or a link
// to one) is no error. The error is the I/O error's text.
Result<void> make_output_folder(const std::string& output_dir);

// Why nothing can be written to the export folder, or nothing when it can:
// an existing folder takes a probe file (created and removed again, so
// read-only mounts, immutable folders and permissions all count); a missing
// one must be makeable under its nearest existing parent. The texts:
// "it is not a folder", "the folder is read-only", "the disk is full",
// "it does not exist and can't be created there", or the system's message.
std::optional<std::string> output_folder_problem(const std::string& output_dir);

// Writes a finished output so that no reader ever sees part of it: the bytes
// go to a temporary file of the folder (created exclusively, never through a
// link), are flushed, and only then take their final name. On any failure
// the temporary file is removed and nothing at a final name has changed.
//   "rename": the first free name among file_name, its numbered forms 1 to
//     9999 and its form numbered with the current time; the name is claimed
//     without replacing anything, so concurrent writers get distinct names.
//   any other policy: file_name, replacing a regular file there in one step;
//     anything else at that name (a folder, FIFO, device or link) is refused.
// Answers the final path or the error text.
Result<std::string> place_output(const std::string& output_dir, std::string_view existing_files,
                                 const std::string& file_name, std::span<const std::uint8_t> bytes);

// Temporary files of this writer in the folder that no running export owns
// any more (a crash or kill -9 in the middle of a write) are removed.
void remove_stale_temporaries(const std::string& output_dir);

// The name prefix of those temporary files, and a fresh name for one written
// by process `pid` of this machine.
inline constexpr std::string_view kTemporaryPrefix = ".velmorant-export-";
std::string temporary_file_name(long pid);

}  // namespace vel::host_export
