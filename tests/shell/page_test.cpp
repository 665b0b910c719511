// What the shell serves with the page: the nonce, the policy, the context.
#include "shell/page.h"

#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

#include "json/document.h"
#include "shell/config.h"
#include "shell/facilities/minisign.h"
#include "shell/ui_assets.h"

namespace vel::shell {
namespace {

// The page functions are called directly here, without a window. The HTML test compares a whole
// rewritten document, while the policy tests build the policy from the generated context and cut
// the string into directives to check them by name. The nonce is a plain argument in these tests,
// and the random tokens are checked on their own. The asset lookup depends on an interface
// embedded at build time and is skipped when there is none.
TEST(Page, NonceGoesIntoMetaScriptsAndStyles) {
    const std::string html =
        "<!doctype html><html><head><title>t</title><script type=\"module\" src=\"/a.js\"></script>"
        "<style>p{}</style><scripts-not-a-tag></scripts-not-a-tag><link rel=\"stylesheet\" href=\"/s.css\">"
        "</head><body><script>1</script></body></html>";
    // The nonce becomes the first attribute of script and style tags. The made-up tag that merely
    // begins with "script" and the stylesheet link stay as they were, so a match on the prefix
    // alone would fail here.
    EXPECT_EQ(html_with_nonce(html, "N0nce"),
              "<!doctype html><html><head><meta name=\"csp-nonce\" content=\"N0nce\"><title>t</title>"
              "<script nonce=\"N0nce\" type=\"module\" src=\"/a.js\"></script><style nonce=\"N0nce\">p{}</style>"
              "<scripts-not-a-tag></scripts-not-a-tag><link rel=\"stylesheet\" href=\"/s.css\"></head><body>"
              "<script nonce=\"N0nce\">1</script></body></html>");
    // Without a <head> the meta element still comes first.
    EXPECT_EQ(html_with_nonce("<p>x</p>", "n"), "<meta name=\"csp-nonce\" content=\"n\"><p>x</p>");
}

TEST(Page, PolicyCarriesTheNonceAndNoEval) {
    const AppContext ctx = generated_context();
    const std::string policy = content_security_policy(ctx, "abc");
    std::vector<std::string> names;
    size_t start = 0;
    // Walks the directives, which are separated by "; ". The last one has no separator, so its end
    // is the end of the string, and adding 2 to that ends the loop.
    while (start < policy.size()) {
        size_t end = policy.find("; ", start);
        if (end == std::string::npos) end = policy.size();
        const std::string directive = policy.substr(start, end - start);
        const std::string name = directive.substr(0, directive.find(' '));
        names.push_back(name);
        const bool has_nonce = directive.find(" 'nonce-abc'") != std::string::npos;
        // Comparing two booleans checks both directions: the script and style directives must
        // carry the nonce, and no other directive may.
        EXPECT_EQ(has_nonce, name == "script-src" || name == "style-src") << directive;
        if (name == "script-src") {
            // Each embedded script's hash must be listed as well; with an empty hash list this
            // loop checks nothing.
            for (auto h : ui_script_hashes()) EXPECT_NE(directive.find(std::string(h)), std::string::npos);
        }
        if (name == "img-src" || name == "connect-src") {
            EXPECT_NE(directive.find(" asset:"), std::string::npos);
        }
        start = end + 2;
    }
    // The vector keeps order and repeats, so a directive that is added, dropped, doubled or moved
    // fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"default-src", "img-src", "style-src", "font-src", "connect-src",
                                               "script-src", "frame-src"}));
    // Searches the whole policy rather than script-src alone.
    EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
}

// The interface probes the hosts of its own settings file; the policy must let
// those requests through, or the app shows itself offline on every network.
TEST(Page, PolicyAdmitsTheInterfacesProbeHosts) {
    // The path is relative to the test data directory and reads the interface's own source file,
    // so a changed probe host is compared with the policy without editing this test.
    std::ifstream in(std::string(VELMORANT_TEST_DATA) + "/../../ui/src/platform/probe-hosts.json");
    ASSERT_TRUE(in) << "probe-hosts.json not found";
    auto doc = json::Document::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(doc) << doc.error();
    const auto first = doc->root().at("first").get<std::string>();
    const auto second = doc->root().at("second").get<std::string>();
    const std::string policy = content_security_policy(generated_context(), "n");
    const auto start = policy.find("connect-src ");
    ASSERT_NE(start, std::string::npos);
    // The added space lets the last source in the directive match with a space on both sides. If
    // connect-src came last, the missing separator would give a huge length, which substr cuts to
    // the end of the string.
    const std::string connect = policy.substr(start, policy.find("; ", start) - start) + " ";
    // In the configured order: the first probe host, then the second.
    EXPECT_NE(connect.find(" " + first + " " + second + " "), std::string::npos) << connect;
    EXPECT_TRUE(first.starts_with("https://") && second.starts_with("https://"));
}

TEST(Page, TokensAreFreshAndUrlSafe) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const auto t = random_token(18);
        // Base64 carries 6 bits per character, so 18 bytes are 144 bits and give 24 characters
        // without padding.
        EXPECT_EQ(t.size(), 24u);
        EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        seen.insert(t);
    }
    // A set drops repeats, so 50 entries mean that all 50 tokens differed.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(Page, ApplicationContext) {
    const AppContext ctx = generated_context();
    EXPECT_EQ(ctx.product_name, "Velmorant");
    EXPECT_EQ(ctx.version, "1.4.7");
    EXPECT_TRUE(ctx.identifier.ends_with(".desktop"));
    // Stops the test here if the count is wrong, since the checks below index the first window.
    ASSERT_EQ(ctx.windows.size(), 1u);
    EXPECT_EQ(ctx.windows[0].label, "main");
    EXPECT_EQ(ctx.windows[0].title, "Velmorant");
    EXPECT_EQ(ctx.windows[0].width, 1200.0);
    EXPECT_EQ(ctx.windows[0].height, 800.0);
    EXPECT_EQ(ctx.windows[0].url, "index.html");
    EXPECT_EQ(ctx.dev_url, "http://localhost:1420/");
    // The updater key: a minisign public-key file as minisign writes it.
    EXPECT_EQ(ctx.updater_pubkey.size(), 113u);
    EXPECT_TRUE(facilities::parse_minisign_key(ctx.updater_pubkey).ok());
    ASSERT_EQ(ctx.updater_endpoints.size(), 1u);
    EXPECT_TRUE(ctx.updater_endpoints[0].ends_with("/latest.json"));
}

TEST(Page, EmbeddedInterfaceLookup) {
    if (ui_assets().empty()) GTEST_SKIP() << "the interface was not built";
    const UiAsset* index = find_ui_asset("/");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->path, "/index.html");
    EXPECT_TRUE(index->content_type.starts_with("text/html"));
    // Compares pointers: "/" and "/index.html" must lead to the same entry, not just to equal
    // content.
    EXPECT_EQ(find_ui_asset("/index.html"), index);
    EXPECT_EQ(find_ui_asset("/missing.js"), nullptr);
    // A path with ".." is not resolved to the index page; it finds nothing.
    EXPECT_EQ(find_ui_asset("/../index.html"), nullptr);
    // Every script module index.html loads is embedded and hashed.
    EXPECT_FALSE(ui_script_hashes().empty());
}

}  // namespace
}  // namespace vel::shell
