/*
 * Runs blocking HTTPS requests on libcurl, with certificates checked against an OpenSSL store that
 * connections share. build() sets up one easy and one multi handle inside Impl; each request
 * method then sets its HTTP method and calls Impl::perform, which resets the answer's state and
 * drives the transfer through Impl::run. Meanwhile libcurl calls back into Impl: header() works
 * out which answer is the final one, and on_body passes the bytes to the handlers. An error kept
 * by a callback or by the loop takes precedence over libcurl's own code. The state of the last
 * request stays readable through status() until the next one starts.
 */
#include "app/net/http_client.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <mutex>

namespace vl {
namespace {

// 1,048,576 bytes; libcurl takes this as a preferred size, so code must not count on pieces of
// that length.
constexpr long receive_buffer_size = 1L << 20;

using StorePtr = std::shared_ptr<X509_STORE>;

Result<void> add_certs_from(const std::filesystem::path& file, X509_STORE* store) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return fail(Error::from_errno(errno).context("cannot read the CA file " + file.string()));
    int added = 0;
    // Reads one PEM block after another until a read fails, so a file may hold several
    // certificates. The store takes its own reference to each, which is why the loop frees its
    // copy at once.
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
    // Held during the whole build, so that threads arriving together wait for one store instead of
    // each reading the bundle.
    std::lock_guard lock(mutex);
    // Only the path is compared: new contents under the same path do not cause a rebuild.
    if (cached && built_for == extra) return cached;

    StorePtr store(X509_STORE_new(), X509_STORE_free);
    if (!store) return fail(Error::message("cannot create a certificate store"));
    CURL* probe = curl_easy_init();
    if (!probe) return fail(Error::message("cannot create an HTTP client"));
    char* bundle = nullptr;
    char* folder = nullptr;
    // A handle on which no CA option was set reports libcurl's built-in default paths, or null
    // where it has none. They are copied into strings before the handle goes away.
    curl_easy_getinfo(probe, CURLINFO_CAINFO, &bundle);
    curl_easy_getinfo(probe, CURLINFO_CAPATH, &folder);
    const std::string bundle_path = bundle ? bundle : "";
    const std::string folder_path = folder ? folder : "";
    curl_easy_cleanup(probe);
    if (!bundle_path.empty() && X509_STORE_load_file(store.get(), bundle_path.c_str()) != 1) {
        ERR_clear_error();
        return fail(Error::message("cannot read the system's certificate bundle " + bundle_path));
    }
    // A folder is not read now: OpenSSL looks in it for an issuer when a verification needs one.
    if (!folder_path.empty()) X509_STORE_load_path(store.get(), folder_path.c_str());
    // OpenSSL's error queue belongs to the thread, and an entry left here could be taken for a
    // failure of a later TLS call.
    ERR_clear_error();
    if (!extra.empty()) {
        if (auto r = add_certs_from(extra, store.get()); !r) return fail(std::move(r.error()));
    }
    // Assigned only after every step succeeded, so a failed build leaves the earlier store and its
    // path in place. Clients that still hold the replaced store keep it alive through their own
    // pointer.
    cached = store;
    built_for = extra;
    return cached;
}

// Hands the shared store to the connection's TLS context; libcurl itself loads no certificates.
CURLcode use_trust_store(CURL*, void* ssl_ctx, void* user) {
    // The set1 form adds a reference for the context. Without it, the end of the first connection
    // would release a store that others still use.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(user));
    return CURLE_OK;
}

// Compares without regard to case on the side of `line` only, so `name` must be given in lower
// case.
bool iprefix(std::string_view line, std::string_view name) {
    if (line.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
    }
    return true;
}

// Handlers that gather the whole body into `out`, aborting past kMaxAnswerBytes.
HttpStreamHandlers collect_into(HttpResponse& out) {
    // The handler refers to `out`, which must therefore outlive the transfer and stay where it is.
    HttpStreamHandlers h;
    h.on_data = [&out](const char* data, std::size_t n) {
        // Written as a subtraction so that no sum can overflow; the body never exceeds the limit,
        // so the difference cannot wrap. With 16,777,000 of 16,777,216 bytes held, a piece of 216
        // is taken and one of 217 ends the transfer.
        if (n > kMaxAnswerBytes - out.body.size()) return false;
        out.body.append(data, n);
        return true;
    };
    return h;
}

// The origin of an absolute URL: scheme, lower-cased host and port (the scheme's default when
// none is written); nothing when the URL cannot be read.
std::optional<std::string> origin_of(CURLU* url) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    std::optional<std::string> out;
    if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        // Host names ignore case, so "Shop" and "shop" must compare equal. Scheme https, host
        // "Shop" and no port give a text that ends in "shop:443", the same as with the port
        // written out.
        std::string h(host);
        for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out = std::string(scheme) + "://" + h + ":" + port;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    return out;
}

// Whether `location`, read against `base`, leads to the origin of `base`.
bool same_origin(const std::string& base, const std::string& location) {
    CURLU* from = curl_url();
    CURLU* to = curl_url();
    bool same = false;
    // `to` is first set to `base`, because setting a relative URL on a handle that already has one
    // resolves it against that. A location of "/v2" thus keeps the host of `base`, while an
    // absolute one replaces it.
    if (from && to && curl_url_set(from, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(to, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(to, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
        const auto a = origin_of(from);
        const auto b = origin_of(to);
        // Both origins must be readable; two that could not be read do not count as equal.
        same = a && b && *a == *b;
    }
    curl_url_cleanup(from);
    curl_url_cleanup(to);
    return same;
}

// Gives a view into the caller's text, so header() copies the result before libcurl reuses its
// buffer. " /v2\r\n" becomes "/v2".
std::string_view trimmed(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    return v;
}

} // namespace

// The state behind one HttpClient. libcurl holds raw pointers to this object, to `errbuf` and to
// the store, so it lives on the heap and must not move; moving an HttpClient moves only the
// pointer to it. `trust` keeps the store alive for new connections even after the shared one was
// replaced.
struct HttpClient::Impl {
    using Clock = std::chrono::steady_clock;

    CURL* curl = nullptr;
    CURLM* multi = nullptr;
    StorePtr trust;
    HttpClientOptions options;
    char errbuf[CURL_ERROR_SIZE] = {};

    // The answer in progress.
    const HttpStreamHandlers* handlers = nullptr;
    // Belongs to the latest header block, which may be an interim answer or a redirect; it is the
    // request's result only once `final_status` is set.
    long status = 0;
    std::string location;
    std::optional<std::uint64_t> length;
    bool final_status = false;
    // Start of the stall limit's count: set when the request begins and again with each header
    // line or piece of body.
    Clock::time_point last_byte;
    // Why a callback ended the transfer, when it did so with an error of its own.
    std::optional<Error> kept;

    // The easy handle has to leave the multi handle before either is cleaned up. build() can fail
    // with only one of them created, hence the null checks.
    ~Impl() {
        if (multi) {
            if (curl) curl_multi_remove_handle(multi, curl);
            curl_multi_cleanup(multi);
        }
        if (curl) curl_easy_cleanup(curl);
    }

    // Exceptions never cross libcurl's C frames: one ends the transfer and is kept as its error.
    template <class F>
    std::size_t guarded(F&& f) noexcept {
        try {
            return f();
        } catch (const std::exception& e) {
            kept = Error::message(std::string("the transfer was stopped: ") + e.what());
        } catch (...) {
            kept = Error::message("the transfer was stopped by an unknown error");
        }
        // Zero suits every caller: to libcurl it is a short count that ends the transfer, and to
        // run() it means that keep_going said no.
        return 0;
    }

    std::size_t header(std::string_view line) {
        last_byte = Clock::now();
        // Each answer in a chain starts with its own status line. Clearing here keeps a redirect's
        // location and length from being taken for those of the answer after it.
        if (line.starts_with("HTTP/")) {
            status = 0;
            location.clear();
            length.reset();
        } else if (iprefix(line, "location:")) {
            location = std::string(trimmed(line.substr(9)));
        } else if (iprefix(line, "content-length:")) {
            std::string value(line.substr(15));
            char* end = nullptr;
            // Leading blanks are skipped and the number ends at the line break: " 512\r\n" gives
            // 512. Without any digit `end` stays at the start and the length remains unknown.
            const unsigned long long v = std::strtoull(value.c_str(), &end, 10);
            if (end != value.c_str()) length = v;
        } else if (line == "\r\n" || line == "\n") {
            // The status of the server's own answer: a proxy's answer to CONNECT is not reported
            // here (and its headers are suppressed).
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            // The empty line closes a header block, and only then is it known whether a Location
            // came with the status. A 103 is passed over, a 302 with a Location is followed, and a
            // 304 without one is final.
            const bool interim = status >= 100 && status < 200;
            const bool redirect = status >= 300 && status < 400 && !location.empty();
            if (redirect && options.same_origin_redirects_only) {
                char* current = nullptr;
                // The URL of the current hop, not of the first request, so every redirect in a
                // chain is checked against the server that sent it.
                curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &current);
                if (!current || !same_origin(current, location)) {
                    // This answer is the last: the request goes no further with its secret.
                    final_status = true;
                    // Returning 0 alone would surface as libcurl's general write error; the kept
                    // error names the real cause.
                    kept = Error::message("a redirect to another origin was refused");
                    return 0;
                }
            }
            // Testing `final_status` keeps on_status to one call, even if trailers after the body
            // bring another empty line.
            if (!interim && !redirect && !final_status) {
                final_status = true;
                // `final_status` is already set at this point, so status() still gives the value
                // after a handler has refused the answer.
                if (handlers->on_status && !handlers->on_status(status, length)) return 0;
            }
        }
        return line.size();
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        // The data has no terminating zero, so its length must come from size * count.
        return self->guarded([&] { return self->header(std::string_view(data, size * count)); });
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const std::size_t n = size * count;
        return self->guarded([&]() -> std::size_t {
            self->last_byte = Clock::now();
            if (self->handlers->on_data && !self->handlers->on_data(data, n)) return 0;
            return n;
        });
    }

    // Runs the transfer on the multi interface, so that the caller's stop test and the stall
    // limit are checked at least every 50 ms, however long the connection stays silent.
    CURLcode run(const std::string& url) {
        if (curl_multi_add_handle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
        CURLcode result = CURLE_OK;
        bool done = false;
        while (!done) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            int queued = 0;
            // Completion is looked for before the stop test and the stall limit, so a transfer
            // that has just ended keeps its own result.
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    result = msg->data.result;
                    done = true;
                }
            }
            if (done) break;
            // An exception in keep_going also arrives here as 0, but guarded() has then kept its
            // message, which must not be overwritten.
            if (handlers->keep_going && !guarded([&]() -> std::size_t { return handlers->keep_going(); })) {
                if (!kept) kept = Error::message("request to " + url + " was stopped");
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            // Silence while connecting counts too: with a stall limit of 5 seconds and a connect
            // timeout of 8, a server that never answers is given up after about 5.
            if (options.stall_timeout && Clock::now() - last_byte >= *options.stall_timeout) {
                kept = Error::message("request to " + url +
                                      " failed: Operation timed out: nothing received for " +
                                      std::to_string(options.stall_timeout->count()) + " milliseconds");
                result = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            // Returns early when a socket has something to do, so the 50 ms delay only the checks
            // above and not the data.
            if (curl_multi_poll(multi, nullptr, 0, 50, nullptr) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
        }
        // Needed on every way out of the loop, since the next request adds the same easy handle
        // again.
        curl_multi_remove_handle(multi, curl);
        return result;
    }

    // Shared by all request methods, which must set the HTTP method beforehand. Success means that
    // the transfer ended properly, whatever the status: a 404 is no error here. `h` is borrowed
    // for the length of the call only.
    Result<void> perform(const std::string& url, const std::vector<std::string>& headers,
                         const HttpStreamHandlers& h) {
        handlers = &h;
        status = 0;
        location.clear();
        length.reset();
        final_status = false;
        kept.reset();
        last_byte = Clock::now();
        // libcurl may fail without writing a message, and an old one would then be reported for
        // this request.
        errbuf[0] = '\0';
        curl_slist* list = nullptr;
        for (const auto& line : headers) list = curl_slist_append(list, line.c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
        const CURLcode rc = run(url);
        // libcurl does not copy the list, so it has to last through run() and be detached before
        // it is freed.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(list);
        handlers = nullptr;
        // Checked before `rc`, because a stopped transfer also leaves a libcurl code that says
        // less about the cause.
        if (kept) return fail(std::move(*kept));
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
// The special members are defined here because destroying the unique_ptr needs the complete Impl.
// A client that was moved from has no Impl and can only be assigned to or destroyed.
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::build(const HttpClientOptions& options) {
    http_global_init();
    auto impl = std::make_unique<Impl>();
    impl->curl = curl_easy_init();
    impl->multi = curl_multi_init();
    // On this and later failures Impl's destructor releases whatever was created.
    if (!impl->curl || !impl->multi) return fail(Error::message("cannot create an HTTP client"));
    impl->options = options;
    CURL* c = impl->curl;
    auto trust = trust_store(options.extra_ca_file);
    if (!trust) return fail(std::move(trust.error()).context("cannot set up TLS"));
    impl->trust = std::move(*trust);
    // Clears libcurl's default CA paths, which it would otherwise load for its own store, only to
    // have use_trust_store replace it.
    curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &use_trust_store);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, impl->trust.get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, impl->errbuf);
    // Keeps libcurl from using signals for its time-outs, which would affect the whole process
    // when requests run on several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    // A proxy's answer to CONNECT is the proxy's, never the service's: keep it from the headers.
    curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Seconds become milliseconds, so 20 gives 20,000. The limit covers the whole request
    // including redirects.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count() * 1000));
    if (options.connect_timeout) {
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.connect_timeout->count() * 1000));
    }
    if (options.low_speed) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, options.low_speed->bytes_per_second);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.low_speed->window.count()));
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
    // Also undoes the POST set-up that an earlier post_json left on the handle.
    curl_easy_setopt(impl_->curl, CURLOPT_HTTPGET, 1L);
    if (auto r = impl_->perform(url, headers, h); !r) return fail(std::move(r.error()));
    out.status = impl_->status;
    return out;
}

Result<HttpResponse> HttpClient::post_json(const std::string& url, const std::string& json_body) {
    HttpResponse out;
    const HttpStreamHandlers h = collect_into(out);
    curl_easy_setopt(impl_->curl, CURLOPT_POST, 1L);
    // With the size given, libcurl does not search for a terminating zero. It does not copy the
    // body either: `json_body` must last until perform() returns, after which the pointer is
    // cleared even on failure.
    curl_easy_setopt(impl_->curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size()));
    curl_easy_setopt(impl_->curl, CURLOPT_POSTFIELDS, json_body.data());
    // No "Expect: 100-continue" round trip before large report bodies.
    auto r = impl_->perform(url, {"Content-Type: application/json", "Expect:"}, h);
    curl_easy_setopt(impl_->curl, CURLOPT_POSTFIELDS, nullptr);
    if (!r) return fail(std::move(r.error()));
    out.status = impl_->status;
    return out;
}

// Error statuses do not fail the call; the caller learns of them in on_status or from status().
Result<void> HttpClient::get_streamed(const std::string& url, const std::vector<std::string>& headers,
                                      const HttpStreamHandlers& handlers) {
    curl_easy_setopt(impl_->curl, CURLOPT_HTTPGET, 1L);
    return impl_->perform(url, headers, handlers);
}

Result<std::string> HttpClient::server_certificate(const std::string& url) {
    CURL* c = impl_->curl;
    // Asks for headers only, which is enough for a full TLS handshake. Without handlers, any
    // status will do.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(c, CURLOPT_CERTINFO, 1L);
    auto r = impl_->perform(url, {}, HttpStreamHandlers{});
    // Both options are put back before the result is checked, so a failure does not leave the
    // client in this mode; HTTPGET also turns NOBODY off.
    curl_easy_setopt(c, CURLOPT_CERTINFO, 0L);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    if (!r) return fail(std::move(r.error()));
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CERTINFO, &info) == CURLE_OK && info != nullptr &&
        info->num_of_certs > 0) {
        constexpr std::string_view key = "Cert:";
        // Entry 0 is the server's own certificate, with the rest of its chain after it. The list
        // belongs to the handle, so the text is returned as a copy.
        for (const curl_slist* field = info->certinfo[0]; field != nullptr; field = field->next) {
            const std::string_view line(field->data);
            if (line.starts_with(key)) return std::string(line.substr(key.size()));
        }
    }
    return fail(Error::message("the server of " + url + " presented no certificate"));
}

bool HttpClient::status_arrived() const { return impl_->final_status; }

// Hides the status of an interim answer or a followed redirect when the request broke off before
// the final one.
long HttpClient::status() const { return impl_->final_status ? impl_->status : 0; }

Result<HttpClient> http_client(const Settings& settings) {
    HttpClientOptions options;
    options.extra_ca_file = settings.extra_ca_file;
    options.same_origin_redirects_only = true;
    options.total_timeout = std::chrono::seconds(20);
    apply_user_agent(options);
    return HttpClient::build(options);
}

Result<HttpClient> http_client_with_timeout(const Settings& settings, std::chrono::seconds total,
                                            std::optional<std::chrono::milliseconds> stall) {
    HttpClientOptions options;
    options.extra_ca_file = settings.extra_ca_file;
    options.stall_timeout = stall;
    // Connecting counts towards `total` as well: with 12 seconds in all, a connection made after 7
    // leaves 5 for the answer.
    options.connect_timeout = std::chrono::seconds(8);
    options.total_timeout = total;
    apply_user_agent(options);
    return HttpClient::build(options);
}

} // namespace vl
