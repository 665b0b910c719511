// The key-value store: JSON objects in files of the application's data folder,
// written whole (temporary file + rename) on every change.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/result.h"
#include "json/document.h"

namespace vel::shell::facilities {

inline constexpr size_t kMaxStoreBytes = 8u * 1024 * 1024;

class KeyValueFile {
public:
    // Reads `file` if it exists (an absent file is an empty store). Size-capped;
    // a malformed file is an error, never silently replaced.
    static Result<std::shared_ptr<KeyValueFile>> open(std::filesystem::path file);

    std::optional<json::Value> get(const std::string& key) const;
    Result<void> set(const std::string& key, json::Value value);
    Result<bool> erase(const std::string& key);

private:
    explicit KeyValueFile(std::filesystem::path file) : file_(std::move(file)) {}
    Result<void> save_locked() const;

    std::filesystem::path file_;
    mutable std::mutex mu_;
    json::Value data_ = json::Value::object();
};

// A store's file name: letters, digits, '.', '_' and '-', not starting with '.'.
bool valid_store_name(std::string_view name);

}  // namespace vel::shell::facilities
