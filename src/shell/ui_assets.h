// The interface's build output, compiled into the executable and served from
// memory by the app scheme.
#pragma once

#include <span>
#include <string_view>

namespace vel::shell {

struct UiAsset {
    std::string_view path;          // "/index.html", "/assets/index-abc.js"
    std::string_view content_type;
    std::string_view bytes;
};

std::span<const UiAsset> ui_assets();
// 'sha256-...' sources of the script modules that index.html loads.
std::span<const std::string_view> ui_script_hashes();

// The asset at a request path ("/" means "/index.html"), or null.
const UiAsset* find_ui_asset(std::string_view path);

}  // namespace vel::shell
