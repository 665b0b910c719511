// The facility allow-list: which operations of the shell's facilities the
// interface may call, from which window, and the URL scopes that bound the
// HTTP client and the opener. Fixed at build time; nothing changes it later.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vel::shell::facilities {

struct AllowEntry {
    std::string_view facility;
    std::string_view operation;
    int command_scope = 0;  // 0 = none; otherwise an index into http_command_scopes()
};

// Every entry; each is local-only and for the window "main".
std::span<const AllowEntry> allow_list();
inline constexpr std::string_view kAllowedWindow = "main";

// The entry for a call, or null when the table has none.
const AllowEntry* find_allowed(std::string_view facility, std::string_view operation);

// The URL patterns of one HTTP command scope (1 to 5; all five hold the same
// patterns). Test builds add the loopback origin named by
// VELMORANT_TEST_HTTP_ALLOW.
std::vector<std::string> http_command_scope(int number);

// Global scopes: the opener's URL patterns and the file facility's path
// patterns (the latter is listed but never served).
std::span<const std::string_view> opener_scope();
std::span<const std::string_view> fs_scope();

}  // namespace vel::shell::facilities
