#pragma once
// An HTTPS service on 127.0.0.1 for the network tests, with a certificate authority and a server
// certificate made when it starts. Clients trust it only through the CA-file setting
// (`settings()`). Routes may be added at any time; every request is logged before it is handled.
// A plain HTTP server beside it serves as the target of downgrade redirects and counts its hits.

#include "app/platform/settings.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl::test {

// The install id that the tests' stored preferences carry and their services expect to see.
inline constexpr const char* kInstallId = "0123456789abcdef0123456789abcdef";

struct LoggedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> params;  // the query
    std::multimap<std::string, std::string> headers; // as received
    std::string body;

    // The first value of a header, or "" (names compared without regard to case).
    std::string header(const std::string& name) const;
};

// Where a streamed body goes: `write` is false once the client has gone away.
struct DataSink {
    std::function<bool(const char* data, std::size_t size)> write;
    // Ends a chunked body.
    std::function<void()> done;
};

// A handler's answer, sent once the handler returns. The server library stays inside
// https_server.cpp, so the many files that start a test service do not compile it again.
struct Response {
    // Left unset, the answer is 200, or 206 for a single "Range" that the server then honours.
    int status = -1;
    std::vector<std::pair<std::string, std::string>> headers;

    // Gives `length` bytes from `offset` on; false closes the connection.
    using ContentProvider = std::function<bool(std::size_t offset, std::size_t length, DataSink& sink)>;
    // Gives the next piece of a chunked body; false closes the connection.
    using ChunkedContentProvider = std::function<bool(std::size_t offset, DataSink& sink)>;

    void set_header(std::string name, std::string value);
    void set_content(std::string body, std::string content_type);
    void set_redirect(const std::string& url, int status = 302);
    // A body of `length` bytes (its length announced) from `provider`.
    void set_content_provider(std::size_t length, std::string content_type, ContentProvider provider);
    // A chunked body of unknown length from `provider`.
    void set_chunked_content_provider(std::string content_type, ChunkedContentProvider provider);

    // What the setters stored, for the server.
    std::string body;
    std::string content_type;
    std::size_t content_length = 0;
    ContentProvider provider;
    ChunkedContentProvider chunked_provider;
};

class HttpsServer {
public:
    using Handler = std::function<void(const LoggedRequest& req, Response& res)>;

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
    const std::filesystem::path& ca_file() const;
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
    // the bytes with their length announced, `piece` bytes at a time with `gap` between pieces,
    // the answer itself held `held` before it starts (a wait ends when the server stops);
    void serve_slowly(std::string path, std::string bytes, std::size_t piece, std::chrono::milliseconds gap,
                      std::chrono::milliseconds held = std::chrono::milliseconds::zero());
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
    void add(std::string method, std::string path, Handler handler);

    // The server library's objects, with the routes and the log they share.
    struct Servers;
    std::unique_ptr<Servers> servers_;
};

} // namespace vl::test
