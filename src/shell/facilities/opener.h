// The opener, also used by the shell for links that leave the app.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace vel::shell::facilities {

// Admitted: mailto:, tel:, http:// and https:// URLs (parsed; no user-info).
Result<void> check_opener_url(std::string_view url);
// Checks and hands the URL to the system's default handler.
Result<void> open_url(const std::string& url);

}  // namespace vel::shell::facilities
