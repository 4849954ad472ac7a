#include "tests/support/https_server.hpp"

#include "app/net/http_client.hpp"
#include "tests/support/tls_identity.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace vl::test {
namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test service: ") + what);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

std::string LoggedRequest::header(const std::string& name) const {
    const std::string want = lower(name);
    for (const auto& [k, v] : headers) {
        if (lower(k) == want) return v;
    }
    return {};
}

HttpsServer::HttpsServer() {
    // libcurl's global set-up must come before the server's threads.
    http_global_init();
    TlsIdentity id = make_tls_identity(2);
    ca_file_ = dir_ / "test-ca.pem";
    write_cert_pem(ca_file_, id.ca.get());

    server_ = std::make_unique<httplib::SSLServer>(id.server.get(), id.server_key.get());
    check(server_->is_valid(), "SSL server set-up");
    const auto catch_all = [this](const httplib::Request& req, httplib::Response& res) {
        dispatch(req, res);
    };
    server_->Get(".*", catch_all);
    server_->Post(".*", catch_all);
    // Generous timeouts: a client under a sanitizer on a busy machine may take seconds to load
    // the system's trust store between connecting and its first TLS message.
    server_->set_read_timeout(30, 0);
    server_->set_write_timeout(30, 0);
    plain_.set_read_timeout(30, 0);
    port_ = server_->bind_to_any_port("127.0.0.1");
    check(port_ > 0, "bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });

    plain_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
        ++plain_hits_;
        res.set_content("plain", "text/plain");
    });
    plain_port_ = plain_.bind_to_any_port("127.0.0.1");
    check(plain_port_ > 0, "bind plain");
    plain_thread_ = std::thread([this] { plain_.listen_after_bind(); });
    // stop() does nothing to a server whose loop has not begun yet, so wait for both loops.
    while (!server_->is_running() || !plain_.is_running()) std::this_thread::yield();
}

HttpsServer::~HttpsServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    server_->stop();
    plain_.stop();
    thread_.join();
    plain_thread_.join();
}

std::string HttpsServer::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::string HttpsServer::url(std::string_view path) const { return origin() + std::string(path); }

std::string HttpsServer::plain_url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(plain_port_) + std::string(path);
}

Settings HttpsServer::settings() const {
    Settings s;
    s.service_origin = origin();
    s.extra_ca_file = ca_file_;
    return s;
}

void HttpsServer::add(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_.push_back({std::move(method), std::move(path), std::move(handler)});
}

void HttpsServer::get(std::string path, Handler handler) { add("GET", std::move(path), std::move(handler)); }

void HttpsServer::post(std::string path, Handler handler) {
    add("POST", std::move(path), std::move(handler));
}

void HttpsServer::dispatch(const httplib::Request& req, httplib::Response& res) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        log_.push_back({req.method, req.path, req.params, req.headers, req.body});
        for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
            if (it->method == req.method && it->path == req.path) {
                handler = it->handler;
                break;
            }
        }
    }
    if (!handler) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    handler(req, res);
}

void HttpsServer::serve_file(std::string path, std::string bytes) {
    auto data = std::make_shared<const std::string>(std::move(bytes));
    // The library answers a single "Range" itself (206 and Content-Range) when the status is left unset.
    get(std::move(path), [data](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(data->size(), "application/octet-stream",
                                 [data](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     sink.write(data->data() + offset, length);
                                     return true;
                                 });
    });
}

void HttpsServer::serve_ignoring_range(std::string path, std::string bytes) {
    auto data = std::make_shared<const std::string>(std::move(bytes));
    get(std::move(path), [data](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_chunked_content_provider("application/octet-stream",
                                         [data](std::size_t offset, httplib::DataSink& sink) {
                                             if (offset < data->size()) {
                                                 sink.write(data->data() + offset, data->size() - offset);
                                             } else {
                                                 sink.done();
                                             }
                                             return true;
                                         });
    });
}

void HttpsServer::serve_slowly(std::string path, std::string bytes, std::size_t piece,
                               std::chrono::milliseconds gap) {
    auto data = std::make_shared<const std::string>(std::move(bytes));
    get(std::move(path), [this, data, piece, gap](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content_provider(
            data->size(), "application/octet-stream",
            [this, data, piece, gap](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // The gap ends early when the server stops, so no test waits on it.
                if (offset > 0) {
                    std::unique_lock lock(mutex_);
                    if (stopped_.wait_for(lock, gap, [this] { return stopping_; })) return false;
                }
                const std::size_t n = std::min(piece, data->size() - offset);
                return sink.write(data->data() + offset, n);
            });
    });
}

void HttpsServer::serve_dropping(std::string path, std::string bytes, std::size_t keep) {
    auto data = std::make_shared<const std::string>(std::move(bytes));
    get(std::move(path), [data, keep](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content_provider(data->size(), "application/octet-stream",
                                 [data, keep](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset >= keep) return false; // closes the connection
                                     return sink.write(data->data() + offset, keep - offset);
                                 });
    });
}

std::shared_ptr<std::atomic<std::uint64_t>> HttpsServer::serve_endless(std::string path, std::string piece) {
    auto sent = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto data = std::make_shared<const std::string>(std::move(piece));
    get(std::move(path), [data, sent](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_chunked_content_provider("application/octet-stream",
                                         [data, sent](std::size_t, httplib::DataSink& sink) {
                                             if (!sink.write(data->data(), data->size())) return false;
                                             *sent += data->size();
                                             return true;
                                         });
    });
    return sent;
}

void HttpsServer::serve_status(std::string path, int status, std::string body, std::string content_type) {
    get(path, [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, content_type.c_str());
    });
    post(std::move(path), [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, content_type.c_str());
    });
}

void HttpsServer::redirect_to_plain(std::string path, std::string target) {
    const std::string location = plain_url(target);
    const auto handler = [location](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(location, 302);
    };
    get(path, handler);
    post(std::move(path), handler);
}

std::vector<LoggedRequest> HttpsServer::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::size_t HttpsServer::hits(std::string_view path) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(log_.begin(), log_.end(), [&](const LoggedRequest& r) { return r.path == path; }));
}

std::size_t HttpsServer::plain_hits() const { return plain_hits_.load(); }

} // namespace vl::test
