#include "app/net/http_client.hpp"

#include "app/platform/settings.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <mutex>

namespace vl {
namespace {

constexpr long receive_buffer_size = 1L << 20;

using StorePtr = std::shared_ptr<X509_STORE>;

Result<void> add_certs_from(const std::filesystem::path& file, X509_STORE* store) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return fail(Error::from_errno(errno).context("cannot read the CA file " + file.string()));
    int added = 0;
    while (X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, cert);
        X509_free(cert);
        ++added;
    }
    std::fclose(f);
    ERR_clear_error(); // the read that ended the loop leaves an end-of-file error behind
    if (added == 0) return fail(Error::message("no certificate in the CA file " + file.string()));
    return {};
}

// The trust store: the system's bundle and folder (where libcurl itself looks) plus the extra CA
// file. Reading the system's bundle is the dearest part of a request, so the store is built once
// and shared by every connection until the extra CA file setting changes.
Result<StorePtr> trust_store(const std::filesystem::path& extra) {
    static std::mutex mutex;
    static std::optional<std::filesystem::path> built_for;
    static StorePtr cached;
    std::lock_guard lock(mutex);
    if (cached && built_for == extra) return cached;

    StorePtr store(X509_STORE_new(), X509_STORE_free);
    if (!store) return fail(Error::message("cannot create a certificate store"));
    CURL* probe = curl_easy_init();
    if (!probe) return fail(Error::message("cannot create an HTTP client"));
    char* bundle = nullptr;
    char* folder = nullptr;
    curl_easy_getinfo(probe, CURLINFO_CAINFO, &bundle);
    curl_easy_getinfo(probe, CURLINFO_CAPATH, &folder);
    const std::string bundle_path = bundle ? bundle : "";
    const std::string folder_path = folder ? folder : "";
    curl_easy_cleanup(probe);
    if (!bundle_path.empty() && X509_STORE_load_file(store.get(), bundle_path.c_str()) != 1) {
        ERR_clear_error();
        return fail(Error::message("cannot read the system's certificate bundle " + bundle_path));
    }
    if (!folder_path.empty()) X509_STORE_load_path(store.get(), folder_path.c_str());
    ERR_clear_error();
    if (!extra.empty()) {
        if (auto r = add_certs_from(extra, store.get()); !r) return fail(std::move(r.error()));
    }
    cached = store;
    built_for = extra;
    return cached;
}

// Hands the shared store to the connection's TLS context; libcurl itself loads no certificates.
CURLcode use_trust_store(CURL*, void* ssl_ctx, void* user) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(user));
    return CURLE_OK;
}

bool iprefix(std::string_view line, std::string_view name) {
    if (line.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
    }
    return true;
}

// Handlers that gather the whole body into `out`.
HttpStreamHandlers collect_into(HttpResponse& out) {
    HttpStreamHandlers h;
    h.on_data = [&out](const char* data, std::size_t n) {
        out.body.append(data, n);
        return true;
    };
    return h;
}

} // namespace

struct HttpClient::Impl {
    CURL* curl = nullptr;
    StorePtr trust;
    char errbuf[CURL_ERROR_SIZE] = {};

    // The answer in progress.
    const HttpStreamHandlers* handlers = nullptr;
    long status = 0;
    bool has_location = false;
    std::optional<std::uint64_t> length;
    bool final_status = false;

    ~Impl() {
        if (curl) curl_easy_cleanup(curl);
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const std::size_t n = size * count;
        std::string_view line(data, n);
        if (line.starts_with("HTTP/")) {
            self->status = 0;
            self->has_location = false;
            self->length.reset();
            const auto space = line.find(' ');
            if (space != std::string_view::npos) self->status = std::strtol(data + space + 1, nullptr, 10);
        } else if (iprefix(line, "location:")) {
            self->has_location = true;
        } else if (iprefix(line, "content-length:")) {
            std::string value(line.substr(15));
            char* end = nullptr;
            const unsigned long long v = std::strtoull(value.c_str(), &end, 10);
            if (end != value.c_str()) self->length = v;
        } else if (line == "\r\n" || line == "\n") {
            const bool interim = self->status >= 100 && self->status < 200;
            const bool redirect = self->status >= 300 && self->status < 400 && self->has_location;
            if (!interim && !redirect && !self->final_status) {
                self->final_status = true;
                if (self->handlers->on_status && !self->handlers->on_status(self->status, self->length))
                    return 0;
            }
        }
        return n;
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const std::size_t n = size * count;
        if (self->handlers->on_data && !self->handlers->on_data(data, n)) return 0;
        return n;
    }

    Result<void> perform(const std::string& url, const std::vector<std::string>& headers,
                         const HttpStreamHandlers& h) {
        handlers = &h;
        status = 0;
        has_location = false;
        length.reset();
        final_status = false;
        errbuf[0] = '\0';
        curl_slist* list = nullptr;
        for (const auto& line : headers) list = curl_slist_append(list, line.c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
        const CURLcode rc = curl_easy_perform(curl);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(list);
        handlers = nullptr;
        if (rc != CURLE_OK) {
            const std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
            return fail(Error::message("request to " + url + " failed: " + detail));
        }
        return {};
    }
};

void http_global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void apply_user_agent(HttpClientOptions& options) { options.user_agent = std::string(launcher_user_agent); }

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::build(const HttpClientOptions& options) {
    http_global_init();
    auto impl = std::make_unique<Impl>();
    impl->curl = curl_easy_init();
    if (!impl->curl) return fail(Error::message("cannot create an HTTP client"));
    CURL* c = impl->curl;
    auto trust = trust_store(current_settings().extra_ca_file);
    if (!trust) return fail(std::move(trust.error()).context("cannot set up TLS"));
    impl->trust = std::move(*trust);
    curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &use_trust_store);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, impl->trust.get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, impl->errbuf);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count() * 1000));
    if (options.connect_timeout) {
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.connect_timeout->count() * 1000));
    }
    if (options.stall_timeout) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout->count()));
    }
    if (!options.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, receive_buffer_size);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Impl::on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, impl.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Impl::on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, impl.get());
    return HttpClient(std::move(impl));
}

Result<HttpResponse> HttpClient::get(const std::string& url, const std::vector<std::string>& headers) {
    HttpResponse out;
    const HttpStreamHandlers h = collect_into(out);
    curl_easy_setopt(impl_->curl, CURLOPT_HTTPGET, 1L);
    if (auto r = impl_->perform(url, headers, h); !r) return fail(std::move(r.error()));
    out.status = impl_->status;
    return out;
}

Result<HttpResponse> HttpClient::post_json(const std::string& url, const std::string& json_body) {
    HttpResponse out;
    const HttpStreamHandlers h = collect_into(out);
    curl_easy_setopt(impl_->curl, CURLOPT_POST, 1L);
    curl_easy_setopt(impl_->curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size()));
    curl_easy_setopt(impl_->curl, CURLOPT_POSTFIELDS, json_body.data());
    // No "Expect: 100-continue" round trip before large report bodies.
    auto r = impl_->perform(url, {"Content-Type: application/json", "Expect:"}, h);
    curl_easy_setopt(impl_->curl, CURLOPT_POSTFIELDS, nullptr);
    if (!r) return fail(std::move(r.error()));
    out.status = impl_->status;
    return out;
}

Result<void> HttpClient::get_streamed(const std::string& url, const std::vector<std::string>& headers,
                                      const HttpStreamHandlers& handlers) {
    curl_easy_setopt(impl_->curl, CURLOPT_HTTPGET, 1L);
    return impl_->perform(url, headers, handlers);
}

bool HttpClient::status_arrived() const { return impl_->final_status; }

long HttpClient::status() const { return impl_->final_status ? impl_->status : 0; }

Result<HttpClient> http_client() {
    HttpClientOptions options;
    options.total_timeout = std::chrono::seconds(20);
    apply_user_agent(options);
    return HttpClient::build(options);
}

Result<HttpClient> http_client_with_timeout(std::chrono::seconds total) {
    HttpClientOptions options;
    options.connect_timeout = std::chrono::seconds(8);
    options.total_timeout = total;
    apply_user_agent(options);
    return HttpClient::build(options);
}

} // namespace vl
