// Shared helpers of the library tests: a temporary folder, files, an
// application handle over a chosen data folder, and shell commands.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/app.h"
#include "support/files.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace vel::libraries::testing {

namespace fs = std::filesystem;

using TempDir = vel::test::TempDir;

using vel::test::read_bytes;
using vel::test::read_file;
using vel::test::write_file;

inline std::string fixture(const std::string& rel) { return std::string(VEL_LIBRARY_FIXTURES) + "/" + rel; }

using vel::test::shell_output;
inline std::string quoted(const std::string& s) { return vel::test::shell_quote(s); }

// An application whose data folder is a given path.
class DataDirApp : public shell::AppHandle {
public:
    explicit DataDirApp(std::string dir) : dir_(std::move(dir)) {}
    Result<std::filesystem::path> app_data_dir() const override { return std::filesystem::path(dir_); }
    Result<std::filesystem::path> app_cache_dir() const override { return std::filesystem::path(dir_) / "cache"; }
    Result<void> allow_directory(const std::filesystem::path&, bool) override { return {}; }
    shell::Runtime& runtime() override { return runtime_; }

private:
    std::string dir_;
    shell::Runtime runtime_;
};

}  // namespace vel::libraries::testing
