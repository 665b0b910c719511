// The sign-in state: kept by the Secret Service when one runs (checked with
// secret-tool, an independent client), in memory otherwise; never in a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "call.h"
#include "support/temp_dir.h"

namespace vel::shell::facilities {
namespace {

// One authorization header is taken through unset, set and cleared by facility calls, with the
// stored state checked from outside after each change. The helper runs a shell command and returns
// its standard output, which is empty if the command prints nothing. VELMORANT_KEYRING decides
// whether the separate secret-tool client is consulted too. The environment has to be prepared
// before the first facility call.
std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

TEST(Account, SignInStateIsASessionSecret) {
    const bool keyring = std::getenv("VELMORANT_KEYRING") != nullptr;
    // Without a bus address the test does not reach a keyring that happens to run in the
    // developer's session.
    if (!keyring) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    test::TempDir tmp;
    setenv("XDG_DATA_HOME", tmp.path().c_str(), 1);

    auto init = test::call("account", "initialize");
    ASSERT_TRUE(init.ok);
    const std::string key = init.value["publishableKey"];
    EXPECT_EQ(key.size(), 35u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(key.rfind("pk_live_", 0), 0u);

    EXPECT_EQ(test::call("account", "get_authorization_header").value, nullptr);
    const std::string secret = "Bearer sess_9f8e7d6c5b4a";
    ASSERT_TRUE(test::call("account", "set_authorization_header", {{"value", secret}}).ok);
    EXPECT_EQ(test::call("account", "get_authorization_header").value, secret);
    if (keyring) {
        EXPECT_EQ(run("secret-tool lookup kind authorization-header 2>/dev/null"), secret);
    }
    // Nothing of it in the application's files.
    EXPECT_EQ(run("grep -rl sess_9f8e7d6c5b4a " + tmp.path().string() + " 2>/dev/null"), "");

    // A null value clears the header, and reading it then gives null again, as before the first
    // set.
    ASSERT_TRUE(test::call("account", "set_authorization_header", {{"value", nullptr}}).ok);
    EXPECT_EQ(test::call("account", "get_authorization_header").value, nullptr);
    if (keyring) {
        EXPECT_EQ(run("secret-tool lookup kind authorization-header 2>/dev/null"), "");
    }
    // A number is refused; the calls above show a string and null being accepted.
    EXPECT_FALSE(test::call("account", "set_authorization_header", {{"value", 5}}).ok);
}

}  // namespace
}  // namespace vel::shell::facilities
