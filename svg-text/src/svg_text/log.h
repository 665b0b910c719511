// Warnings of the SVG text layout. The application installs no sink, so they
// go nowhere; tests install one to see them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vel::svg_text {

using WarningSink = std::function<void(std::string_view)>;

// Replaces the sink (an empty function removes it). Returns the previous one.
WarningSink set_warning_sink(WarningSink sink);
void log_warning(std::string_view message);

}  // namespace vel::svg_text
