/*
 * Reads minisign public keys and signatures and checks data against them with libsodium. Both
 * parsers split the text into lines, decode the Base64 ones and copy fixed-size fields out, after
 * checking the decoded length. verify_minisign parses the signature itself, compares key ids, and
 * then checks two signatures: one over the data and one over the trusted comment. It succeeds only
 * if both match.
 */
#include "shell/facilities/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "shell/facilities/base64.h"

namespace vel::shell::facilities {
namespace {

// The lines are views into `text`, which must outlive them. A final newline adds no empty line:
// "a\n" gives one line and "a\n\n" gives two. A CR before the newline is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

// The id is stored with its lowest byte first, so it is printed from the last byte to the first.
// Bytes 01 02 followed by six zeros give "0000000000000201", shown as "201".
std::string key_id_text(const std::array<unsigned char, 8>& id) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (int i = 7; i >= 0; --i) {
        out += hex[id[static_cast<size_t>(i)] >> 4];
        out += hex[id[static_cast<size_t>(i)] & 15];
    }
    // minisign prints the id as a number: no leading zeros.
    const auto first = out.find_first_not_of('0');
    return first == std::string::npos ? "0" : out.substr(first);
}

// The first line that is neither blank nor an untrusted comment has to be the key; lines after it
// are not looked at.
Result<MinisignKey> parse_minisign_key(std::string_view file_text) {
    if (file_text.size() > 4096) return err("the update key is too long");
    for (auto line : lines_of(file_text)) {
        line = trim(line);
        if (line.empty() || line.starts_with("untrusted comment:")) continue;
        auto bytes = from_base64(line);
        // 42 bytes are the two letters "Ed", 8 bytes of key id and 32 bytes of public key. The
        // length test makes the fixed-size copies below stay within the data.
        if (!bytes || bytes->size() != 42 || bytes->compare(0, 2, "Ed") != 0)
            return err("the update key is not a minisign public key");
        MinisignKey k;
        std::memcpy(k.key_id.data(), bytes->data() + 2, 8);
        std::memcpy(k.public_key.data(), bytes->data() + 10, 32);
        return k;
    }
    return err("the update key is empty");
}

// Needs four lines in this order: untrusted comment, signature, trusted comment, global signature.
Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
    if (text.size() > 8192) return err("the signature is too long");
    const auto lines = lines_of(text);
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:")) return err("the signature is malformed");
    auto sig = from_base64(trim(lines[1]));
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
    if (!sig || sig->size() != 74) return err("the signature is malformed");
    MinisignSignature s;
    // "ED" means that the signature covers a hash of the data, "Ed" that it covers the data
    // itself.
    if (sig->compare(0, 2, "ED") == 0)
        s.prehashed = true;
    else if (sig->compare(0, 2, "Ed") != 0)
        return err("the signature uses an unknown algorithm");
    std::memcpy(s.key_id.data(), sig->data() + 2, 8);
    std::memcpy(s.signature.data(), sig->data() + 10, 64);
    constexpr std::string_view kTrusted = "trusted comment: ";
    if (!lines[2].starts_with(kTrusted)) return err("the signature has no trusted comment");
    // Not trimmed, because the global signature covers these exact bytes and a lost trailing space
    // would make it fail.
    s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    auto global = from_base64(trim(lines[3]));
    if (!global || global->size() != 64) return err("the signature is malformed");
    std::memcpy(s.global_signature.data(), global->data(), 64);
    // Blank lines may follow the fourth line, but other text may not.
    for (size_t i = 4; i < lines.size(); ++i)
        if (!trim(lines[i]).empty()) return err("the signature is malformed");
    return s;
}

Result<void> verify_minisign(const MinisignKey& key, std::string_view signature_text, std::string_view data) {
    // Repeated calls are fine: sodium_init returns 1 when it has already run, and only a negative
    // value is a failure.
    if (sodium_init() < 0) return err("the signature cannot be checked");
    VEL_TRY(auto sig, parse_minisign_signature(signature_text));
    // Gives a clearer message for a wrong key. The id proves nothing by itself; the checks below
    // decide.
    if (sig.key_id != key.key_id)
        return err("the signature was made with another key (" + key_id_text(sig.key_id) + ", expected " +
                   key_id_text(key.key_id) + ")");
    int bad;
    if (sig.prehashed) {
        // The hash must be the unkeyed 64-byte BLAKE2b that minisign signs; another length would
        // give a different hash and fail.
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                           nullptr, 0);
        bad = crypto_sign_verify_detached(sig.signature.data(), hash, sizeof hash, key.public_key.data());
    } else {
        bad = crypto_sign_verify_detached(sig.signature.data(), reinterpret_cast<const unsigned char*>(data.data()),
                                          data.size(), key.public_key.data());
    }
    if (bad) return err("the signature does not match the file");
    // The global signature covers the 64 signature bytes followed by the comment text, which ties
    // the comment to this signature. A comment of 10 characters makes 74 bytes to check.
    std::string global(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    global += sig.trusted_comment;
    if (crypto_sign_verify_detached(sig.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                    global.size(), key.public_key.data()))
        return err("the trusted comment of the signature was altered");
    return {};
}

}  // namespace vel::shell::facilities
