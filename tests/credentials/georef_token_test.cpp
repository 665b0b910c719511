// The georeferencing token through the real command and a real Secret Service
// (a private session bus and keyring, filled with secret-tool), or, without a
// session bus, the credential-store error.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

struct Run {
    int status = -1;
    std::string out;
};

// Collects standard output only. The status stays -1 if the shell cannot be started, and is also
// -1 when it is ended by a signal.
Run sh(const std::string& cmd) {
    Run r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // Closing waits for the command to end, so the output has to be read to its end first.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

Run invoke_token() { return sh(std::string(VELMORANT_BIN_DIR) + "/velmorant-invoke georef_token 2>/dev/null"); }

// Holds no quotes or backslashes, so it fits unescaped both between the shell's single quotes and
// in the expected JSON.
const char* kToken = "gr_live_7Hq2-ZxP9/wK+eT=";

// Reads the whole file at once, so a match cannot be split between two buffers.
bool file_contains(const fs::path& p, const std::string& needle) {
    std::ifstream f(p, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(f)), {});
    return s.find(needle) != std::string::npos;
}

}  // namespace

TEST(GeorefToken, ReadFromTheSecretService) {
    if (!std::getenv("VELMORANT_KEYRING")) GTEST_SKIP() << "runs under with_keyring.sh";
    auto none = invoke_token();
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "{\"ok\":true,\"value\":null}\n");

    // An item with other attributes is not ours.
    ASSERT_EQ(sh("printf other | secret-tool store --label=x application velmorant name velmorant_other").status, 0);
    EXPECT_EQ(invoke_token().out, "{\"ok\":true,\"value\":null}\n");

    // The '%s' format adds no newline, so the stored value is exactly the token compared below.
    ASSERT_EQ(sh(std::string("printf '%s' '") + kToken +
                 "' | secret-tool store --label='Velmorant georeferencing token' application velmorant name "
                 "velmorant_georef_token")
                  .status,
              0);
    auto got = invoke_token();
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, std::string("{\"ok\":true,\"value\":\"") + kToken + "\"}\n");

    // The command leaves no copy in the app's folders.
    for (const char* var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        const char* dir = std::getenv(var);
        if (!dir || !fs::exists(dir)) continue;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            // Files of other programs, such as a keyring's own store, are passed over unless their
            // path contains the word.
            if (!e.is_regular_file() || e.path().string().find("velmorant") == std::string::npos) continue;
            EXPECT_FALSE(file_contains(e.path(), kToken)) << e.path();
        }
    }

    // Cleared again, the command answers null.
    ASSERT_EQ(sh("secret-tool clear application velmorant name velmorant_georef_token").status, 0);
    EXPECT_EQ(invoke_token().out, "{\"ok\":true,\"value\":null}\n");
}

TEST(GeorefToken, NoCredentialStoreIsAnError) {
    if (std::getenv("VELMORANT_KEYRING")) GTEST_SKIP() << "runs without a session bus";
    // The command inherits this environment. The address names a socket that does not exist, and
    // without DISPLAY no bus can be launched through X11 in its place.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmorant-test-bus", 1);
    unsetenv("DISPLAY");
    auto r = invoke_token();
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can match only at the start, so the rest of the message
    // is free to vary.
    EXPECT_EQ(r.out.rfind("{\"ok\":false,\"error\":\"Credential store: ", 0), 0u) << r.out;
}
