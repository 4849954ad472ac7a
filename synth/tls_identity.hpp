#pragma once
// A certificate authority and a server certificate signed by it, made on the spot with OpenSSL, for
// the loopback HTTPS services of the tests and the demo. Clients trust the server only through the
// authority's PEM file.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vl::synth {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

struct TlsIdentity {
    Cert ca;
    Cert server;
    Key server_key;
};

// A new authority (valid for `days`) and a server certificate for 127.0.0.1 and localhost.
// Throws std::runtime_error when OpenSSL fails.
TlsIdentity make_tls_identity(long days);

// PEM files: the certificate, or the private key (mode 0600).
void write_cert_pem(const std::filesystem::path& path, X509* cert);
void write_key_pem(const std::filesystem::path& path, EVP_PKEY* key);
// Reads them back; throws when a file is missing or not PEM.
Cert read_cert_pem(const std::filesystem::path& path);
Key read_key_pem(const std::filesystem::path& path);

} // namespace vl::synth
