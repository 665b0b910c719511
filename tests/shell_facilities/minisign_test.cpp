// Update signatures against keys and signatures made by Debian's minisign.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/facilities/minisign.h"
#include "support/temp_dir.h"

namespace vel::shell::facilities {
namespace {

// Reads in binary mode so that keys, signatures and package reach the code under test byte for
// byte. A file that cannot be opened gives an empty string, not an error, so a wrong name shows up
// later as a failed parse or verification.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives the raw status of system(), which is 0 only when the shell and the command both succeeded.
// The output is discarded, so the caller's assertion has to say what went wrong.
int sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// Every test starts with two fresh key pairs, a and b, and one package signed three ways. The
// minisign program must be on the PATH, and a failed assertion in SetUp keeps the test body from
// running.
class Minisign : public ::testing::Test {
protected:
    void SetUp() override {
        // This text goes unquoted into the shell commands below, so the temporary path must not
        // contain spaces or shell characters.
        d = tmp.path().string();
        // -W makes a secret key without a password; otherwise minisign would stop and ask for one.
        ASSERT_EQ(sh("minisign -G -W -p " + d + "/a.pub -s " + d + "/a.sec"), 0) << "minisign is needed";
        ASSERT_EQ(sh("minisign -G -W -p " + d + "/b.pub -s " + d + "/b.sec"), 0);
        package = "#!/bin/sh\necho new version\n" + std::string(3000, '\x7f');
        tmp.write("pkg", package);
        // The trusted comment is given explicitly because a test later looks for exactly this text
        // in order to alter it.
        ASSERT_EQ(sh("minisign -S -s " + d + "/a.sec -m " + d + "/pkg -x " + d + "/pkg.sig -t 'release 9.9.9'"), 0);
        ASSERT_EQ(sh("minisign -S -l -s " + d + "/a.sec -m " + d + "/pkg -x " + d + "/pkg.legacy"), 0);
        ASSERT_EQ(sh("minisign -S -s " + d + "/b.sec -m " + d + "/pkg -x " + d + "/pkg.other"), 0);
        auto k = parse_minisign_key(slurp(tmp.path() / "a.pub"));
        ASSERT_TRUE(k.ok()) << k.error();
        key = *k;
    }
    test::TempDir tmp;
    std::string d, package;
    MinisignKey key;
};

TEST_F(Minisign, VerifiesOnlyTheUntouchedPackageUnderItsOwnKey) {
    const std::string sig = slurp(tmp.path() / "pkg.sig");
    // What Debian's minisign writes: a comment line (its key id in hex without
    // leading zeros, so its length varies) and the key line, Base64 of 42 bytes.
    const std::string pub = slurp(tmp.path() / "a.pub");
    const auto eol = pub.find('\n');
    ASSERT_NE(eol, std::string::npos);
    // 42 bytes make 42 / 3 * 4 = 56 Base64 characters without padding, so exactly one newline may
    // follow them.
    EXPECT_EQ(pub.substr(eol + 1), pub.substr(eol + 1, 56) + "\n");
    EXPECT_TRUE(verify_minisign(key, sig, package).ok());
    EXPECT_TRUE(verify_minisign(key, slurp(tmp.path() / "pkg.legacy"), package).ok());

    std::string flipped = package;
    // Changes one bit and keeps the length: the package has 27 + 3000 bytes, so byte 1513 lies in
    // the filler and goes from 0x7f to 0x7e.
    flipped[flipped.size() / 2] ^= 0x01;
    std::string edited = sig;
    // Both texts have 13 characters, so only the last digit differs and the rest of the signature
    // file stays as minisign wrote it.
    edited.replace(edited.find("release 9.9.9"), 13, "release 9.9.8");
    std::string untrusted = sig;
    untrusted.replace(0, untrusted.find('\n'), "untrusted comment: anything at all");
    struct Case {
        const char* what;
        std::string sig, data;
        const char* error;  // null = verifies
    };
    const std::vector<Case> cases{
        {"a flipped byte", sig, flipped, "the signature does not match the file"},
        {"a truncated package", sig, package.substr(0, 100), "the signature does not match the file"},
        {"another key", slurp(tmp.path() / "pkg.other"), package, "the signature was made with another key"},
        {"an edited trusted comment", edited, package, "the trusted comment of the signature was altered"},
        {"an edited untrusted comment", untrusted, package, nullptr},
        {"no signature", "", package, "the signature is malformed"},
        {"two lines", sig.substr(0, sig.find("trusted comment:")), package, "the signature is malformed"},
        {"garbage", "untrusted comment: x\n!!!!\ntrusted comment: y\nAAAA\n", package, "the signature is malformed"},
    };
    for (const auto& c : cases) {
        auto r = verify_minisign(key, c.sig, c.data);
        if (!c.error) {
            EXPECT_TRUE(r.ok()) << c.what << ": " << r.error();
        } else {
            ASSERT_FALSE(r.ok()) << c.what;
            // rfind from position 0 is a prefix test, so a message may carry further detail after
            // the expected words.
            EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << c.what << ": " << r.error();
        }
    }
}

TEST_F(Minisign, KeyIdComesFromTheKeyLineNotTheComment) {
    std::string pub = slurp(tmp.path() / "a.pub");
    const std::string b_pub = slurp(tmp.path() / "b.pub");
    // The comment of key b on the line of key a: still key a.
    const std::string mixed = b_pub.substr(0, b_pub.find('\n') + 1) + pub.substr(pub.find('\n') + 1);
    auto k = parse_minisign_key(mixed);
    ASSERT_TRUE(k.ok());
    EXPECT_EQ(k->key_id, key.key_id);
    EXPECT_NE(pub.find(key_id_text(key.key_id)), std::string::npos);  // shown as minisign shows it

    // Without any comment line, and with CRLF line ends.
    EXPECT_TRUE(parse_minisign_key(pub.substr(pub.find('\n') + 1)).ok());
    std::string crlf = pub;
    crlf.replace(crlf.find('\n'), 1, "\r\n");
    EXPECT_TRUE(parse_minisign_key(crlf).ok());

    // In turn: nothing at all, a comment without a key line, a key line that decodes to 2 bytes
    // instead of 42, and text far longer than a key.
    for (const std::string& bad : {std::string(), std::string("untrusted comment: only\n"),
                                  std::string("RWQ=\n"), std::string(5000, 'A')})
        EXPECT_FALSE(parse_minisign_key(bad).ok()) << bad.substr(0, 20);
}

}  // namespace
}  // namespace vel::shell::facilities
