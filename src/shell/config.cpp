#include "shell/config.h"

#include <stdexcept>

#include "shell/app.h"
#include "shell/hosts.h"
#include "shell/ui_assets.h"

#ifndef VELMORANT_VERSION
#define VELMORANT_VERSION "1.4.7"
#endif

namespace vel::shell {
namespace {

// Hosts of outside services and of the maker: deployment settings.
const std::string kMakerSite(hosts::kMakerSite);
const std::string kAccountDevDomain = "https://*." + std::string(hosts::kAccountDevDomain);
const std::string kAccountHost(hosts::kAccountHost);
constexpr const char* kAccountImages = "https://img.accounts.velmorant.app";
constexpr const char* kAvatarHosts = "https://*.avatars.velmorant.app";
constexpr const char* kFontStyleHost = "https://fonts.velmorant.app";
constexpr const char* kFontFileHost = "https://fontfiles.velmorant.app";
// The connectivity probes' hosts come from the setting the interface reads
// too (ui/src/platform/probe-hosts.json, through the build).
constexpr const char* kProbeHost1 = VELMORANT_PROBE_HOST1;
constexpr const char* kProbeHost2 = VELMORANT_PROBE_HOST2;
constexpr const char* kEditStorageHost = "https://edits.velmorant.app";
constexpr const char* kAnalyticsHost = "https://stats.velmorant.app";
constexpr const char* kAnalyticsAssets = "https://stats-assets.velmorant.app";
// Minisign public key that verifies update packages, in minisign's file form
// (the private key is kept off this machine).
constexpr const char* kUpdaterPubkey =
    "untrusted comment: minisign public key C82FA0340265C317\n"
    "RWQXw2UCNKAvyCfhSivYX+QGGJvXMICbUGZweCQNppfYa1R+sV/9eZ0E\n";

// The part of every path that the shell adds for local files.
constexpr const char* kAssetOrigin = "asset:";

}  // namespace

AppContext generated_context() {
    AppContext c;
    c.product_name = "Velmorant";
    c.version = VELMORANT_VERSION;
    c.identifier = std::string(app_identifier());
    c.package_name = "velmorant-desktop";
    c.windows.push_back(WindowConfig{"main", "Velmorant", 1200.0, 800.0, "index.html"});
    c.dev_url = "http://localhost:1420/";
#ifdef VELMORANT_DEV_SERVER
    c.use_dev_url = true;
#endif
    std::vector<std::string> frame_src{kAccountDevDomain, kAccountHost};
    std::vector<std::string> connect_src{"'self'",         kAssetOrigin,      kProbeHost1,  kProbeHost2,
                                         kMakerSite,       kAccountDevDomain, kAccountHost, kEditStorageHost,
                                         kAnalyticsHost,   kAnalyticsAssets};
    if (!hosts::kGeorefHost.empty()) connect_src.emplace_back(hosts::kGeorefHost);
#ifdef VELMORANT_TEST_HOOKS
    // End-to-end tests frame pages from a loopback server, and stand loopback
    // services in for the probe hosts, the maker's site and the web API.
    frame_src.push_back("http://127.0.0.1:*");
    connect_src.push_back("http://127.0.0.1:*");
#endif
    c.csp = {
        {"default-src", {"'self'"}},
        {"img-src", {"'self'", kAssetOrigin, "data:", "blob:", kAvatarHosts, kAccountImages}},
        {"style-src", {"'self'", "'unsafe-inline'", kFontStyleHost}},
        {"font-src", {"'self'", "data:", kFontFileHost}},
        {"connect-src", connect_src},
        // No 'unsafe-eval': the production bundle never evaluates strings. The
        // nonce added per load switches 'unsafe-inline' off in WebKit.
        {"script-src", {"'self'", "'unsafe-inline'"}},
        {"frame-src", frame_src},
    };
    c.updater_endpoints = {std::string(hosts::kUpdateManifest)};
    c.updater_pubkey = kUpdaterPubkey;
    if (c.version.empty()) throw std::runtime_error("version missing");
    return c;
}

std::string content_security_policy(const AppContext& ctx, std::string_view nonce) {
    std::string out;
    for (const auto& [name, sources] : ctx.csp) {
        if (!out.empty()) out += "; ";
        out += name;
        for (const auto& s : sources) out += " " + s;
        if (name == "script-src")
            for (auto h : ui_script_hashes()) out += " " + std::string(h);
        if (name == "script-src" || name == "style-src") out += " 'nonce-" + std::string(nonce) + "'";
    }
    return out;
}

}  // namespace vel::shell
