// Scope checks on parsed URLs: the HTTP client's command scope and the
// opener's global scope.
#include <gtest/gtest.h>

#include "shell/facilities/handlers.h"
#include "shell/facilities/opener.h"
#include "shell/facilities/url_scope.h"

namespace vel::shell::facilities {
namespace {

TEST(UrlScope, HttpScopeAdmitsOnlyTheConfiguredHosts) {
    // A value inherited from the developer's environment would admit extra URLs and could turn
    // refused rows into allowed ones.
    unsetenv("VELMORANT_TEST_HTTP_ALLOW");
    struct Case {
        const char* url;
        bool allowed;
    };
    // Host names compare without regard to case, and an explicit :443 equals the https default. A
    // "*." pattern covers several labels at once, as in a.b.velmorant-accounts.com.
    const Case cases[] = {
        {"https://velmorant.app/version.json", true},
        {"https://velmorant.app", true},
        {"https://VELMORANT.APP/Path?q=1#x", true},
        {"https://velmorant.app:443/x", true},
        {"https://accounts.velmorant.app/v1/client", true},
        {"https://clerk.accounts.velmorant.dev/v1/client", true},
        {"https://a.b.velmorant-accounts.com/x", true},
        // The bare domain of a "*." pattern is not a sub-domain.
        {"https://accounts.velmorant.dev/x", false},
        {"https://velmorant-accounts.com/x", false},
        // Suffix without a label boundary, look-alikes, other ports, plain http.
        {"https://evilvelmorant.app/x", false},
        {"https://xaccounts.velmorant.dev/x", false},
        {"https://velmorant.app.evil.example/x", false},
        {"https://velmorant.app:8443/x", false},
        {"http://velmorant.app/x", false},
        // User-info, backslashes and odd hosts are refused outright.
        {"https://velmorant.app@evil.example/x", false},
        {"https://user:pw@velmorant.app/x", false},
        {"https://evil.example\\@velmorant.app/x", false},
        {"https://velmorant.app%2eevil.example/", false},
        {"https://[::1]/x", false},
        {"https://velmorant.app./x", false},
        {"https:velmorant.app/x", false},
        {"https://velmorant.app /x", false},
        {"ftp://velmorant.app/x", false},
        {"https://example.org/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(check_http_url(c.url, 1).ok(), c.allowed) << c.url;

    // The variable takes effect on the next check, without a restart. It admits one plain http
    // origin with an exact port: 8123 passes, 8124 does not, and a URL without a port means 80 and
    // is refused as well.
    setenv("VELMORANT_TEST_HTTP_ALLOW", "http://127.0.0.1:8123/*", 1);
    EXPECT_TRUE(check_http_url("http://127.0.0.1:8123/a", 3).ok());
    EXPECT_FALSE(check_http_url("http://127.0.0.1:8124/a", 3).ok());
    EXPECT_FALSE(check_http_url("http://127.0.0.1/a", 3).ok());
    // The environment is shared by the whole process, so the extra pattern must not stay behind
    // for other tests.
    unsetenv("VELMORANT_TEST_HTTP_ALLOW");
}

TEST(UrlScope, OpenerAdmitsMailTelAndWebOnly) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // Schemes match in either case. An allowed scheme is not enough by itself: user-info in a web
    // address and a line break in a mail address are still refused. The last two rows have no
    // scheme at all.
    const Case cases[] = {
        {"https://velmorant.app/download", true},
        {"http://example.org/", true},
        {"mailto:support@velmorant.app?subject=Velmorant%20support", true},
        {"MAILTO:support@velmorant.app", true},
        {"tel:+4930123456", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,hi", false},
        {"velmorant://localhost/index.html", false},
        {"smb://server/share", false},
        {"https://user@example.org/", false},
        {"mailto:a@b.c\nX-Header: y", false},
        {"", false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases) EXPECT_EQ(check_opener_url(c.url).ok(), c.allowed) << c.url;
}

// Tests the matcher alone on parsed URLs, apart from the configured lists.
TEST(UrlScope, PatternForms) {
    struct Case {
        const char* url;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"https://a.example.org/x/y", "https://*.example.org/*", true},
        {"https://example.org/x", "https://*.example.org/*", false},
        {"https://example.org/x/y", "https://example.org/x/*", true},
        {"https://example.org/z", "https://example.org/x/*", false},
        {"http://127.0.0.1:9/", "http://127.0.0.1:*/*", true},
        {"http://127.0.0.1/", "http://127.0.0.1:80/*", true},
        {"https://anything.example/", "https://*", true},
        {"https://anything.example/", "http://*", false},
    };
    for (const auto& c : cases) {
        auto u = parse_url(c.url);
        // Fatal, because the next line dereferences the result.
        ASSERT_TRUE(u.ok()) << c.url;
        EXPECT_EQ(url_matches(*u, c.pattern), c.match) << c.url << " ~ " << c.pattern;
    }
}

}  // namespace
}  // namespace vel::shell::facilities
