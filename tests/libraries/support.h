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
#include "support/temp_dir.h"

namespace vel::libraries::testing {

namespace fs = std::filesystem;

using TempDir = vel::test::TempDir;

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
    ASSERT_TRUE(f.good()) << path;
}

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
    const std::string s = read_file(path);
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

inline std::string fixture(const std::string& rel) { return std::string(VEL_LIBRARY_FIXTURES) + "/" + rel; }

// stdout of a shell command.
inline std::string shell_output(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

inline std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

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
