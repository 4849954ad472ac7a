/*
 * Parses minisign public keys and signature files and checks a file against them through OpenSSL.
 * The texts are cut into lines, their base64 is decoded strictly, and the bytes are copied by
 * position into fixed-size arrays. verify_minisign() then compares the key ids, checks the
 * signature over the file or its digest, and last checks the global signature. Parsing alone
 * proves nothing: the trusted comment may be relied on only after verify_minisign() succeeds.
 */
#include "core/minisign.hpp"

#include "core/file_io.hpp"

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace vl {
namespace {

// The space at the end belongs to the prefix, so a line that stops at the colon is refused.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The lines of a text, LF or CR LF ended, without a last empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        // Without a line feed, substr() has already taken the whole rest, so this was the last
        // line.
        if (lf == text.npos) break;
        text.remove_prefix(lf + 1);
    }
    return out;
}

Error bad(std::string what) { return Error::message(std::move(what)); }

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Needs 64 readable bytes at `signature`. A key that OpenSSL refuses or a failed setup gives
// false, just like a wrong signature.
bool ed25519_verify(const MinisignKey& key, const std::uint8_t* signature, std::string_view message) {
    PkeyPtr pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()),
                 EVP_PKEY_free);
    MdCtxPtr ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing, which is also why the message goes
    // in with a single call.
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), signature, 64, reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

// The BLAKE2b-512 digest of a file, read in pieces.
Result<std::string> blake2b_of(const std::filesystem::path& file) {
    auto fd = open_regular_file(file);
    if (!fd) return fail(std::move(fd.error()).context("cannot read " + file.string()));
    MdCtxPtr ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1)
        return fail(bad("BLAKE2b-512 is not available"));
    if (auto r = read_chunks(fd->get(),
                             [&](std::string_view piece) {
                                 EVP_DigestUpdate(ctx.get(), piece.data(), piece.size());
                                 return true;
                             });
        !r)
        return fail(std::move(r.error()).context("cannot read " + file.string()));
    std::string digest(64, '\0');
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(digest.data()), &size);
    digest.resize(size);
    return digest;
}

} // namespace

std::optional<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0 ||
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
            text.npos)
        return std::nullopt;
    const size_t pad = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    // Refuses "=" anywhere before the padding, as in "A=AA". With no "=" at all, find() gives
    // npos, which is never below the size.
    if (text.find('=') < text.size() - pad) return std::nullopt;
    // The last character before the padding carries bits no byte uses; they must be zero, so a
    // value has exactly one text (a key or signature cannot be told apart by its spelling).
    if (pad > 0) {
        const char last = text[text.size() - pad - 1];
        const int value = last >= 'A' && last <= 'Z'   ? last - 'A'
                          : last >= 'a' && last <= 'z' ? last - 'a' + 26
                          : last >= '0' && last <= '9' ? last - '0' + 52
                          : last == '+'                ? 62
                                                       : 63;
        // One "=" leaves two unused bits and two leave four. "QQ==" passes, since Q is 16 and its
        // low four bits are zero; "QR==" is refused, since R is 17.
        if ((value & (pad == 1 ? 0x3 : 0xF)) != 0) return std::nullopt;
    }
    std::string out(text.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes: "QQ==" gives 3, and taking off the pad of 2
    // leaves the one real byte.
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

Result<MinisignKey> parse_minisign_key_text(std::string_view text) {
    const auto lines = lines_of(text);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
        return fail(bad("the update key is not a minisign public key"));
    const auto raw = base64_decode(lines[1]);
    // The 42 bytes are the two letters "Ed", an 8-byte key id and the 32-byte key. The size check
    // must come before the fixed-offset copies below.
    if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
        return fail(bad("the update key is not a minisign Ed25519 public key"));
    MinisignKey key;
    std::memcpy(key.id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

Result<MinisignKey> parse_minisign_key_setting(std::string_view base64_text) {
    const auto text = base64_decode(base64_text);
    if (!text) return fail(bad("the update key setting is not base64"));
    return parse_minisign_key_text(*text);
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
    const auto lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return fail(bad("the update signature is not a minisign signature"));
    const auto raw = base64_decode(lines[1]);
    const auto global = base64_decode(lines[3]);
    // The 74 bytes are two algorithm letters, an 8-byte key id and a 64-byte signature. The global
    // signature is 64 bytes with nothing in front.
    if (!raw || raw->size() != 74 || !global || global->size() != 64)
        return fail(bad("the update signature is not a minisign signature"));
    MinisignSignature sig;
    // Only the case of the second letter tells the two forms apart, so the comparison must stay
    // exact.
    if (raw->compare(0, 2, "ED") == 0)
        sig.prehashed = true;
    else if (raw->compare(0, 2, "Ed") != 0)
        return fail(bad("the update signature uses an unknown algorithm"));
    std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
    std::memcpy(sig.signature.data(), raw->data() + 10, 64);
    // Kept without its prefix and line ending, because the global signature is checked over
    // exactly these bytes.
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    std::memcpy(sig.global_signature.data(), global->data(), 64);
    return sig;
}

Result<void> verify_minisign(const MinisignKey& key, const MinisignSignature& signature,
                             const std::filesystem::path& file) {
    // The id only gives a clearer error for the wrong key; the signature checks below decide
    // whether the key fits.
    if (key.id != signature.key_id) return fail(bad("the update was signed with another key"));
    std::string message;
    if (signature.prehashed) {
        auto digest = blake2b_of(file);
        if (!digest) return fail(std::move(digest.error()));
        // The raw digest bytes, not their hex text, become the signed message.
        message = std::move(*digest);
    } else {
        // This form signs the file itself, and the one-call check needs the whole message in
        // memory.
        auto bytes = read_whole_file(file);
        if (!bytes) return fail(std::move(bytes.error()).context("cannot read " + file.string()));
        message = std::move(*bytes);
    }
    if (!ed25519_verify(key, signature.signature.data(), message))
        return fail(bad("the update's signature does not match its contents"));
    // The signature bytes come first, then the comment, in the order they were signed. This ties
    // the comment to this signature, so one taken from another signature file fails.
    std::string global(signature.signature.begin(), signature.signature.end());
    global += signature.trusted_comment;
    if (!ed25519_verify(key, signature.global_signature.data(), global))
        return fail(bad("the update signature's trusted comment was altered"));
    return {};
}

} // namespace vl
