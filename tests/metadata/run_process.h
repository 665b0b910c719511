// Runs a program for a test and collects its standard output and error.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/shell.h"

namespace vel::testing {

struct ProcessResult {
    int status = -1;
    std::string out;
    std::string err;
};

using vel::test::shell_quote;

// `command` is passed to /bin/sh; stderr goes through a temporary file.
inline ProcessResult run_process(const std::string& command) {
    char tmpl[] = "/tmp/vel-metadata-stderr-XXXXXX";
    const int fd = mkstemp(tmpl);
    ProcessResult r;
    if (fd < 0) return r;
    ::close(fd);
    FILE* p = popen((command + " 2>" + tmpl).c_str(), "r");
    if (p) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        const int st = pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    std::ifstream in(tmpl, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    r.err = ss.str();
    std::remove(tmpl);
    return r;
}

}  // namespace vel::testing
