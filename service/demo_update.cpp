/*
 * Turns an executable into a signed update offer: a copy under the demo's folder, a signature text
 * and the matching public key text. prepare_update loads or makes the key, derives the key id,
 * copies the package, signs the hash of the copied bytes, then signs that signature joined with
 * the trusted comment. The helpers hand raw bytes around in std::string, and base64 is applied
 * only when the texts are put together. A failed check throws, so the caller gets no half-filled
 * DemoUpdate.
 */
#include "service/demo_update.hpp"

#include "core/file_io.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vl::demo {
namespace fs = std::filesystem;

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("demo update: ") + what);
}

std::string base64(std::string_view bytes) {
    // EVP_EncodeBlock also writes a closing NUL, hence the extra byte, and returns the length
    // without it: 42 bytes need 4 * 14 + 1 = 57, cut to 56 characters below.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

Key load_or_make_key(const fs::path& pem) {
    if (FILE* f = std::fopen(pem.c_str(), "rb")) {
        Key key(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
        // Closed before the check, which may throw. A file that opens but holds no readable key is
        // an error; a new key in its place would no longer match the public key launchers already
        // have.
        std::fclose(f);
        check(key != nullptr, "read the signing key");
        return key;
    }
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    check(key != nullptr, "make the signing key");
    fs::create_directories(pem.parent_path());
    FILE* f = std::fopen(pem.c_str(), "wb");
    check(f != nullptr, "write the signing key");
    const bool ok = PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    fs::permissions(pem, fs::perms::owner_read | fs::perms::owner_write);
    check(ok, "write the signing key");
    return key;
}

std::string sign(EVP_PKEY* key, std::string_view message) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so the digest stays null and the message must go through the
    // one-shot EVP_DigestSign.
    check(ctx && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) == 1, "sign");
    std::array<unsigned char, 64> sig{};
    std::size_t len = sig.size();
    check(EVP_DigestSign(ctx.get(), sig.data(), &len, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size()) == 1,
          "sign");
    return std::string(reinterpret_cast<const char*>(sig.data()), len);
}

std::string blake2b512(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    check(EVP_Digest(bytes.data(), bytes.size(), md.data(), &len, EVP_blake2b512(), nullptr) == 1, "hash");
    return std::string(reinterpret_cast<const char*>(md.data()), len);
}

} // namespace

DemoUpdate prepare_update(const fs::path& dir, const fs::path& executable, const std::string& version) {
    Key key = load_or_make_key(dir / "update-key.pem");
    std::array<unsigned char, 32> raw{};
    std::size_t raw_len = raw.size();
    check(EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &raw_len) == 1, "public key");
    // The key id: eight bytes derived from the public key, the same on every start.
    const std::string key_id =
        blake2b512(std::string_view(reinterpret_cast<const char*>(raw.data()), raw_len)).substr(0, 8);

    DemoUpdate update;
    update.version = version;
    update.package = dir / "update/veskaroth-launcher";
    fs::create_directories(update.package.parent_path());
    // The bytes held here are both written and hashed, so the signature fits the package even if
    // `executable` changes meanwhile.
    auto bytes = read_whole_file(executable);
    check(bytes.has_value(), "read the launcher to offer");
    check(replace_file(update.package, *bytes).has_value(), "write the package");

    // Two tag bytes, 8 of key id and 32 of key make 42 bytes, or 56 characters. The signature line
    // carries the same id, which ties it to this key.
    const std::string public_line =
        base64("Ed" + key_id + std::string(reinterpret_cast<const char*>(raw.data()), raw_len));
    update.public_key_setting = base64("untrusted comment: Veskaroth demo update key\n" + public_line + "\n");

    // "ED": the signature covers the package's BLAKE2b-512; the global signature covers the
    // signature followed by the trusted comment.
    const std::string signature = sign(key.get(), blake2b512(*bytes));
    const std::string trusted = "timestamp:0\tfile:veskaroth-launcher\tversion:" + version;
    const std::string global = sign(key.get(), signature + trusted);
    // The trusted comment must stand here exactly as it was signed, tabs included, or the global
    // signature fails.
    const std::string file = "untrusted comment: signature from the Veskaroth demo\n" +
                             base64("ED" + key_id + signature) + "\ntrusted comment: " + trusted + "\n" +
                             base64(global) + "\n";
    update.signature_base64 = base64(file);
    return update;
}

} // namespace vl::demo
