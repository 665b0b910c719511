// The application context: every setting the shell needs to start, built from
// constants once at start-up (see startup.h for the thread it is built on).
#pragma once

#include <string>
#include <vector>

namespace vel::shell {

struct WindowConfig {
    std::string label;
    std::string title;
    double width = 0;
    double height = 0;
    std::string url;  // page inside the embedded interface
};

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string package_name;
    std::vector<WindowConfig> windows;
    // Served by development builds instead of the embedded interface.
    std::string dev_url;
    bool use_dev_url = false;
    // Content security policy: directives in order, each with its sources.
    std::vector<std::pair<std::string, std::vector<std::string>>> csp;
    std::vector<std::string> updater_endpoints;
    std::string updater_pubkey;
};

// The application's own context.
AppContext generated_context();

// The policy text for one page load: the configured directives, the script
// modules' hash-sources in script-src and the nonce in script-src and style-src.
std::string content_security_policy(const AppContext& ctx, std::string_view nonce);

// Scheme and origin of the embedded interface, and of local files.
inline constexpr std::string_view kAppScheme = "velmorant";
inline constexpr std::string_view kAppOrigin = "velmorant://localhost";
inline constexpr std::string_view kAssetScheme = "asset";
inline constexpr std::string_view kAssetPrefix = "asset://localhost/";

}  // namespace vel::shell
