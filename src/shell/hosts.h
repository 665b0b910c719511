// Hosts of outside services and of the maker: deployment settings shared by the
// content security policy and the facility scopes.
#pragma once

#include <string_view>

namespace vel::shell::hosts {

inline constexpr std::string_view kMakerSite = "https://velmorant.app";
// The account service: its development domain, its own domain and the host it
// serves under the maker's domain.
inline constexpr std::string_view kAccountDevDomain = "accounts.velmorant.dev";
inline constexpr std::string_view kAccountDomain = "velmorant-accounts.com";
inline constexpr std::string_view kAccountHost = "https://accounts.velmorant.app";
// The account service's publishable key: its live-key prefix and 27 characters
// of base64 text.
inline constexpr std::string_view kAccountPublishableKey = "pk_live_YWNjb3VudHMudmVsbW9yYW50LmF";
// Where the updater reads its release manifest.
inline constexpr std::string_view kUpdateManifest = "https://velmorant.app/latest.json";
inline constexpr std::string_view kSupportMail = "support@velmorant.app";
// The georeferencing service's origin ("https://host"), allowed in the page's
// connect-src when set. This build names none, so the automatic alignment
// cannot reach a service outside test builds (which allow loopback).
inline constexpr std::string_view kGeorefHost = "";

}  // namespace vel::shell::hosts
