#pragma once
// An HTTPS service on 127.0.0.1 for the network tests, with a certificate authority and a server
// certificate made when it starts. Clients trust it only through the CA-file setting
// (`settings()`). Routes may be added at any time; every request is logged before it is handled.
// A plain HTTP server beside it serves as the target of downgrade redirects and counts its hits.

#include "app/platform/settings.hpp"
#include "tests/support/temp_dir.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vl::test {

struct LoggedRequest {
    std::string method;
    std::string path;
    httplib::Params params;   // the query
    httplib::Headers headers; // as received
    std::string body;

    // The first value of a header, or "" (names compared without regard to case).
    std::string header(const std::string& name) const;
};

class HttpsServer {
public:
    using Handler = httplib::Server::Handler;

    HttpsServer();
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // "https://127.0.0.1:<port>".
    std::string origin() const;
    // The origin followed by `path` (which starts with "/").
    std::string url(std::string_view path) const;
    // The plain HTTP server's "http://127.0.0.1:<port>" followed by `path`.
    std::string plain_url(std::string_view path) const;
    // The PEM file of the test certificate authority.
    const std::filesystem::path& ca_file() const { return ca_file_; }
    // The default settings with this service's origin and CA file.
    Settings settings() const;

    // Registers a handler for an exact path (later registrations of the same path win).
    void get(std::string path, Handler handler);
    void post(std::string path, Handler handler);

    // Canned answers:
    // the bytes, honouring "Range: bytes=N-" with 206 and announcing the length;
    void serve_file(std::string path, std::string bytes);
    // the whole bytes with 200 whatever Range says, chunked (no announced length);
    void serve_ignoring_range(std::string path, std::string bytes);
    // the bytes with their length announced, `piece` bytes at a time with `gap` between pieces
    // (a gap ends when the server stops);
    void serve_slowly(std::string path, std::string bytes, std::size_t piece, std::chrono::milliseconds gap);
    // announces the length of `bytes` but closes the connection after the first `keep` bytes;
    void serve_dropping(std::string path, std::string bytes, std::size_t keep);
    // streams `piece` again and again (chunked) until the client goes away; gives the bytes sent;
    std::shared_ptr<std::atomic<std::uint64_t>> serve_endless(std::string path, std::string piece);
    // a fixed status and body;
    void serve_status(std::string path, int status, std::string body,
                      std::string content_type = "text/plain");
    // a 302 to the plain HTTP server's `target` path.
    void redirect_to_plain(std::string path, std::string target);

    // Every request so far, in arrival order.
    std::vector<LoggedRequest> requests() const;
    // Requests for `path` so far.
    std::size_t hits(std::string_view path) const;
    // Requests the plain HTTP server received.
    std::size_t plain_hits() const;

private:
    struct Route {
        std::string method;
        std::string path;
        Handler handler;
    };
    void add(std::string method, std::string path, Handler handler);
    void dispatch(const httplib::Request& req, httplib::Response& res);

    TempDir dir_;
    std::filesystem::path ca_file_;
    std::unique_ptr<httplib::SSLServer> server_;
    httplib::Server plain_;
    int port_ = 0;
    int plain_port_ = 0;
    std::thread thread_;
    std::thread plain_thread_;
    std::atomic<std::size_t> plain_hits_{0};

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::vector<Route> routes_;
    std::vector<LoggedRequest> log_;
};

} // namespace vl::test
