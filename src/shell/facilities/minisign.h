// Minisign signatures: Ed25519 over the file (legacy "Ed") or over its
// BLAKE2b-512 hash ("ED"), plus the global signature that binds the trusted
// comment. Used to verify update packages before anything is written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vel::shell::facilities {

struct MinisignKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 32> public_key{};
};

// minisign's public-key file: optional "untrusted comment:" lines, then the
// Base64 line of "Ed", the key id and the key. The key id comes from that
// line, never from the comment.
Result<MinisignKey> parse_minisign_key(std::string_view file_text);

struct MinisignSignature {
    bool prehashed = false;
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;
    std::array<unsigned char, 64> global_signature{};
};

// The four lines of a .minisig file (size-capped).
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Checks `data` against a .minisig text; an error names what failed.
Result<void> verify_minisign(const MinisignKey& key, std::string_view signature_text, std::string_view data);

// Key ids are shown as minisign shows them: the little-endian number in
// upper-case hex, without leading zeros.
std::string key_id_text(const std::array<unsigned char, 8>& id);

}  // namespace vel::shell::facilities
