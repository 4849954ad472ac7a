#pragma once
// Minisign signatures (Ed25519) checked with OpenSSL: the public key, the signature file with its
// trusted comment, and the check of a file against both.

#include "core/error.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignKey {
    MinisignKeyId id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false; // "ED": the signature covers the file's BLAKE2b-512; "Ed": the file itself
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{}; // over the signature and the trusted comment
};

// Standard base64 with padding, in its one canonical form (unused low bits of the last
// character zero); none for anything else.
std::optional<std::string> base64_decode(std::string_view text);

// The key's text form ("untrusted comment: ..." and the base64 key line).
Result<MinisignKey> parse_minisign_key_text(std::string_view text);
// The configured form: the key's text form in base64 (so decoded twice).
Result<MinisignKey> parse_minisign_key_setting(std::string_view base64_text);
// A signature file's text (four lines: untrusted comment, signature, trusted comment, global
// signature).
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Checks `file` against the signature and the key: the key ids match, the signature covers the
// file's bytes, and the global signature covers the signature and the trusted comment.
Result<void> verify_minisign(const MinisignKey& key, const MinisignSignature& signature,
                             const std::filesystem::path& file);

} // namespace vl
