// Shared helpers of the imaging tests: private temporary folders, files,
// child processes and the cache folder of the test process.
#pragma once

#include <sys/stat.h>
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
#include "support/files.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace vel::testing {

using TempDir = vel::test::TempDir;

inline void write_bytes(const std::string& path, const std::vector<std::uint8_t>& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
inline void write_text(const std::string& path, const std::string& s) {
    write_bytes(path, std::vector<std::uint8_t>(s.begin(), s.end()));
}
using vel::test::read_bytes;

// A shell script standing in for the converter.
inline std::string write_script(const TempDir& dir, const std::string& name, const std::string& body) {
    const auto p = dir.file(name);
    write_text(p, "#!/bin/sh\n" + body + "\n");
    ::chmod(p.c_str(), 0755);
    return p;
}

struct RunResult {
    int status = -1;
    std::string out;
};

// Runs a shell command line, capturing its standard output.
inline RunResult run(const std::string& cmd) {
    RunResult r;
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

using vel::test::shell_quote;

inline std::string bin(const std::string& name) { return std::string(VELMORANT_BIN_DIR) + "/" + name; }

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) ::setenv(name_, old_.c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace vel::testing
