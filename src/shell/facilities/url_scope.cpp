/*
 * Splits a URL into lower-cased scheme, host, port and path, then tests those parts against scope
 * patterns. parse_url refuses doubtful input with an error and brings equal URLs to one form,
 * which url_matches relies on: it compares the parts directly and applies the same lower-casing
 * and default-port rule to the pattern. Schemes other than http and https skip the host steps and
 * are matched on the text after the colon.
 */
#include "shell/facilities/url_scope.h"

#include <algorithm>
#include <cctype>

namespace vel::shell::facilities {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool has_authority(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

int default_port(std::string_view scheme) { return scheme == "https" ? 443 : scheme == "http" ? 80 : -1; }

// Glob with '*' matching any run of characters (also '/').
bool glob(std::string_view pat, std::string_view text) {
    // star is the last '*' seen and mark the text position its run currently ends at. On a
    // mismatch the run grows by one character and matching resumes after the star. With "/a*c" and
    // "/abcc" the star first takes "b", then "bc", and the last "c" ends the match. Only the
    // latest star is retried, so no recursion is needed.
    size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pat.size() && pat[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pat.size() && pat[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    return p == pat.size();
}

// Expects lower-case text: capitals fail the character test, as do ':', '%' and brackets.
bool valid_host(std::string_view h) {
    if (h.empty() || h.size() > 253 || h.front() == '.' || h.back() == '.' || h.front() == '-') return false;
    if (h.find("..") != std::string_view::npos) return false;
    return std::all_of(h.begin(), h.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
}

}  // namespace

Result<ParsedUrl> parse_url(std::string_view url) {
    if (url.size() > 8192) return err("URL too long");
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and pass
    // as control characters.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f || c == '\\' || c >= 0x80) return err("URL has characters that are not allowed");
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return err("URL has no scheme");
    for (size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                        (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
        if (!ok) return err("URL has no scheme");
    }
    ParsedUrl out;
    out.scheme = lower(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 1);
    out.rest = std::string(rest);
    if (!has_authority(out.scheme)) return out;

    if (!rest.starts_with("//")) return err("URL has no host");
    rest.remove_prefix(2);
    const size_t end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, end);
    std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (authority.find('@') != std::string_view::npos) return err("URL with user information is refused");
    std::string_view host = authority;
    // The last colon splits off the port, so in "a:1:2" the host becomes "a:1", which valid_host
    // refuses.
    if (const size_t pc = authority.rfind(':'); pc != std::string_view::npos) {
        host = authority.substr(0, pc);
        const std::string_view port = authority.substr(pc + 1);
        // Five digits at most keep std::stoi within int, so it cannot throw here.
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return err("URL has an invalid port");
        const int n = std::stoi(std::string(port));
        if (n < 1 || n > 65535) return err("URL has an invalid port");
        out.port = n == default_port(out.scheme) ? -1 : n;
    }
    out.host = lower(host);
    if (!valid_host(out.host)) return err("URL has an invalid host");
    const size_t q = tail.find_first_of("?#");
    std::string path(tail.substr(0, q));
    if (path.empty()) path.push_back('/');
    out.path = std::move(path);
    return out;
}

bool url_matches(const ParsedUrl& url, std::string_view pattern) {
    const size_t colon = pattern.find(':');
    if (colon == std::string_view::npos) return false;
    if (lower(pattern.substr(0, colon)) != url.scheme) return false;
    std::string_view rest = pattern.substr(colon + 1);
    if (!has_authority(url.scheme)) return glob(rest, url.rest);

    // "http://*" and "https://*": any host, any port, any path.
    if (rest == "//*") return true;
    if (!rest.starts_with("//")) return false;
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    // A pattern without a path admits every path.
    const std::string_view path = slash == std::string_view::npos ? std::string_view("/*") : rest.substr(slash);
    int port = -1;
    bool any_port = false;
    if (const size_t pc = authority.rfind(':'); pc != std::string_view::npos) {
        const std::string_view p = authority.substr(pc + 1);
        authority = authority.substr(0, pc);
        if (p == "*") {
            any_port = true;
        } else {
            // std::stoi throws on an empty or too large port; such a pattern matches nothing.
            try {
                port = std::stoi(std::string(p));
            } catch (...) {
                return false;
            }
            if (port == default_port(url.scheme)) port = -1;
        }
    }
    if (!any_port && port != url.port) return false;
    const std::string host = lower(authority);
    if (host.starts_with("*.")) {
        const std::string_view domain = std::string_view(host).substr(1);  // ".domain"
        // The kept dot enforces the label boundary: for "*.site.app", "a.site.app" passes, while
        // "site.app" is too short and "evilsite.app" lacks the dot.
        if (url.host.size() <= domain.size() || !url.host.ends_with(domain)) return false;
    } else if (host != url.host) {
        return false;
    }
    return glob(path, url.path);
}

}  // namespace vel::shell::facilities
