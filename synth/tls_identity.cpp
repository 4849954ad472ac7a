/*
 * Makes a self-signed authority and a server certificate signed by it, and moves certificates and
 * keys to and from PEM files. One builder makes both certificates and takes a null issuer as the
 * request for an authority, so the authority has to be made first. The PEM functions close their
 * file before they check the outcome, so a throw leaves none open.
 */
#include "synth/tls_identity.hpp"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace vl::synth {
namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// "hash" is computed from the public key of cert and "keyid" is copied from the key identifier of
// issuer, so the key must be set first and the authority must already carry its identifier.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // The certificate takes a copy, appended at the end (-1), so ext still has to be freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert make_cert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, long serial,
               long days) {
    Cert cert(X509_new());
    check(cert != nullptr, "X509_new");
    // Versions count from zero: 2 stands for X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Validity starts an hour before now, so days = 1 gives a window of 25 hours.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L * days);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name),
                               -1, -1, 0);
    // An authority is its own signer, so its subject has to be filled in before it is copied as
    // the issuer name.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (!issuer) {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers all the fields and extensions set above.
    // X509_sign returns the signature's length, or 0 on failure.
    check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "sign");
    return cert;
}

// Opens for writing with the given mode; a FILE* the caller closes.
FILE* open_for_write(const std::filesystem::path& path, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    check(fd >= 0, "open PEM file");
    FILE* f = ::fdopen(fd, "wb");
    // The stream owns the descriptor only if fdopen succeeds; otherwise it is closed here, before
    // the check throws.
    if (!f) ::close(fd);
    check(f != nullptr, "open PEM file");
    return f;
}

} // namespace

// The authority's key is released on return, so this authority can sign nothing further.
TlsIdentity make_tls_identity(long days) {
    Key ca_key(EVP_EC_gen("P-256"));
    Key server_key(EVP_EC_gen("P-256"));
    check(ca_key && server_key, "key generation");
    Cert ca = make_cert(ca_key.get(), "Veskaroth Test CA", nullptr, nullptr, 1, days);
    Cert leaf = make_cert(server_key.get(), "127.0.0.1", ca.get(), ca_key.get(), 2, days);
    return {std::move(ca), std::move(leaf), std::move(server_key)};
}

void write_cert_pem(const std::filesystem::path& path, X509* cert) {
    FILE* f = open_for_write(path, 0644);
    const bool ok = PEM_write_X509(f, cert) == 1;
    std::fclose(f);
    check(ok, "write certificate");
}

void write_key_pem(const std::filesystem::path& path, EVP_PKEY* key) {
    FILE* f = open_for_write(path, 0600);
    const bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    check(ok, "write key");
}

Cert read_cert_pem(const std::filesystem::path& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    check(f != nullptr, "open certificate");
    Cert cert(PEM_read_X509(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    check(cert != nullptr, "read certificate");
    return cert;
}

Key read_key_pem(const std::filesystem::path& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    check(f != nullptr, "open key");
    Key key(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    check(key != nullptr, "read key");
    return key;
}

} // namespace vl::synth
