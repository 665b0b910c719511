// URL checks for the HTTP client and the opener. Scopes are matched on parsed
// URLs, never on the raw text, so "https://site.app@evil.example/" or a host
// that merely ends with the right letters cannot slip through.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vel::shell::facilities {

struct ParsedUrl {
    std::string scheme;  // lower case
    std::string host;    // lower case; empty for mailto:, tel:
    int port = -1;       // -1 = the scheme's default
    std::string path;    // from the first '/', without query or fragment ("/" when empty)
    std::string rest;    // everything after "scheme:" for schemes without an authority
};

// Strict parse: http/https need "//host"; user-info, backslashes, spaces,
// control characters, percent signs or brackets in the host are refused.
Result<ParsedUrl> parse_url(std::string_view url);

// A pattern of the forms "https://*.domain/*", "https://host/*",
// "http://127.0.0.1:8080/*", "mailto:*". "*." matches sub-domains at a label
// boundary (not the bare domain); a port "*" matches any port; without a port
// only the default one. "*" in the path matches any run of characters.
bool url_matches(const ParsedUrl& url, std::string_view pattern);

// True when one of `patterns` matches.
template <class Patterns>
bool in_scope(const ParsedUrl& url, const Patterns& patterns) {
    for (const auto& p : patterns)
        if (url_matches(url, p)) return true;
    return false;
}

}  // namespace vel::shell::facilities
