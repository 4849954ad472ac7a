/*
 * Computes SHA-256 digests with OpenSSL and checks digests written as hex. A Sha256 owns one EVP
 * context, made ready by the constructor and again by finish_hex, so update can follow either.
 * hash_file feeds a file piece by piece and leaves finish_hex to its caller, so one digest can
 * span several files.
 */
#include "core/sha256.hpp"

#include <stdexcept>

#include <openssl/evp.h>

#include "core/file_io.hpp"
#include "core/text.hpp"

namespace vl {

namespace {

// The algorithm looked up once: naming it at every start would search the providers each time, a
// cost that shows when tens of thousands of small files are hashed.
const EVP_MD* sha256_algorithm() {
    // Initialised once, even with several threads, and kept until the process ends. A failed fetch
    // stays null, and every later Ctx constructor throws on it.
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

} // namespace

struct Sha256::Ctx {
    EVP_MD_CTX* md = nullptr;
    Ctx() : md(EVP_MD_CTX_new()) {
        if (!md || !sha256_algorithm() || EVP_DigestInit_ex(md, sha256_algorithm(), nullptr) != 1)
            throw std::runtime_error("SHA-256 init");
    }
    ~Ctx() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {}
Sha256::~Sha256() = default;
// A moved-from hasher has a null ctx_; assign to it before calling update or finish_hex again.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(ctx_->md, bytes.data(), bytes.size()); }

std::string Sha256::finish_hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx_->md, digest, &len);
    EVP_DigestInit_ex(ctx_->md, sha256_algorithm(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        // High half first: byte 0x4F gives "4", then "f".
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0F];
    }
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 h;
    h.update(bytes);
    return h.finish_hex();
}

Result<void> hash_file(const std::filesystem::path& path, Sha256& hasher) {
    auto fd = open_regular_file(path);
    if (!fd) return fail(std::move(fd.error()));
    return read_chunks(fd->get(), [&](std::string_view piece) {
        hasher.update(piece);
        return true;
    });
}

std::optional<std::string> sha256_file(const std::filesystem::path& path) {
    Sha256 h;
    // A read may fail after some pieces were hashed, so the partial digest is dropped with `h`.
    if (!hash_file(path, h)) return std::nullopt;
    return h.finish_hex();
}

bool same_digest(std::string_view a, std::string_view b) { return iequals_ascii(a, b); }

bool is_sha256_hex(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

} // namespace vl
