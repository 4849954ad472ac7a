#pragma once
// SHA-256 digests (OpenSSL EVP), streamed, written as 64 lower-case hexadecimal digits.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace vl {

// An incremental SHA-256: feed bytes in order with update(), then take the digest once.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::string_view bytes);
    // The digest of everything fed so far, in lower-case hex; the hasher starts over afterwards.
    std::string finish_hex();

private:
    struct Ctx;
    std::unique_ptr<Ctx> ctx_;
};

// The digest of `bytes` in lower-case hex.
std::string sha256_hex(std::string_view bytes);
// Feeds the bytes of a regular file (a link to one is followed) to `hasher`; the error is the
// operating system's or "not a regular file", so a FIFO in place of a patch never blocks.
Result<void> hash_file(const std::filesystem::path& path, Sha256& hasher);
// The digest of a regular file; none when it cannot be opened or read or is no regular file.
std::optional<std::string> sha256_file(const std::filesystem::path& path);
// Whether two hex digests are equal, ignoring ASCII letter case (lengths must match).
bool same_digest(std::string_view a, std::string_view b);
// Whether `text` is exactly 64 hexadecimal digits (either case), e.g. before it becomes a file name.
bool is_sha256_hex(std::string_view text);

} // namespace vl
