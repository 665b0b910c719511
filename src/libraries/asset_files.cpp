/*
 * Writes asset files with rollback, and derives file names, extensions and data URLs for them.
 * CreatedFiles builds on write_asset_file and deletes in its destructor what it has noted, unless
 * keep was called first.
 */
#include "libraries/asset_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/base64.h"
#include "common/os_error.h"
#include "workspace/atomic_write.h"
#include "workspace/path_text.h"

namespace vel::libraries {

Result<void> write_asset_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    return workspace::write_atomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

CreatedFiles::~CreatedFiles() {
    for (const auto& p : paths_) ::unlink(p.c_str());
}

Result<void> CreatedFiles::write(const std::string& path, std::span<const std::uint8_t> bytes) {
    struct stat st;
    // lstat does not follow links, so even a dangling link counts as something that was there
    // before.
    const bool existed = ::lstat(path.c_str(), &st) == 0;
    VEL_CHECK(write_asset_file(path, bytes));
    // Noted only after a successful write. A file that was merely replaced is not noted, so a
    // rollback does not delete it.
    if (!existed) paths_.push_back(path);
    return {};
}

namespace {

// Text that the lossy conversion leaves unchanged had nothing to replace.
bool valid_utf8(std::string_view s) { return workspace::lossy_utf8(s) == s; }

}  // namespace

std::optional<std::string_view> path_file_name(std::string_view path) {
    const std::string_view name = workspace::last_component(path);
    // These names stand for folders, so they yield no file name.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

std::string lowered_extension(std::string_view path) {
    auto name = path_file_name(path);
    if (!name) return {};
    const std::string_view ext = workspace::name_extension(*name);
    if (ext.empty() || !valid_utf8(ext)) return {};
    return workspace::unicode_lower(ext);
}

std::string data_url(std::string_view media_type, std::span<const std::uint8_t> bytes) {
    std::string out = "data:";
    out += media_type;
    out += ";base64,";
    out += base64_encode(bytes);
    return out;
}

}  // namespace vel::libraries
