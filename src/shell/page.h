// What the shell adds to the page: the per-load nonce in the served HTML and
// the bridge script that gives the top frame its command channel.
#pragma once

#include <string>
#include <string_view>

namespace vel::shell {

// Fresh random text of `bytes` random bytes (base64url without padding).
std::string random_token(size_t bytes);

// index.html with <meta name="csp-nonce" content="NONCE"> added at the start
// of <head>, so the interface can hand the nonce to libraries that inject
// <style> elements, and with the nonce on its own <script> and <style> tags.
std::string html_with_nonce(std::string_view html, std::string_view nonce);

struct BridgeInfo {
    std::string token;         // required on every message
    std::string version;
    std::string resource_dir;
    std::string cache_dir;     // the application's cache folder
    std::string origin;        // the only origin the bridge installs itself on
    bool test_hooks = false;   // adds the drop and window-close injections used by tests
};

// The script injected at document start into the top frame only.
std::string bridge_script(const BridgeInfo& info);

// Name of the script-message handler the bridge posts to.
inline constexpr std::string_view kChannelName = "velmorant";
// Event that carries dropped paths to the page.
inline constexpr std::string_view kDropEvent = "velmorant://drag-drop";

}  // namespace vel::shell
