/*
 * Runs two cpp-httplib servers on loopback, one with TLS and one plain, each listening on its own
 * thread. A request to the TLS server goes through one catch-all that logs it, looks up a handler
 * and lets that handler fill a Response free of library types, which is then translated into the
 * library's own. The canned answers are handlers registered the same way as a test's own. One
 * mutex guards the routes, the log and the stopping flag, and a condition variable wakes waiting
 * handlers at shutdown.
 */
#include "tests/support/https_server.hpp"

#include "app/net/http_client.hpp"
#include "synth/tls_identity.hpp"
#include "tests/support/temp_dir.hpp"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vl::test {
namespace {

// Turns a failed set-up step into an exception, so a test never goes on with a half-started
// service.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test service: ") + what);
}

std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, so each character goes through
    // unsigned char first.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Hands the library's sink to a provider as the light sink the handlers know.
DataSink light_sink(httplib::DataSink& sink) {
    // Both lambdas hold the library's sink by reference, so the light sink must not outlive the
    // provider call it was made for.
    return {[&sink](const char* data, std::size_t size) { return sink.write(data, size); },
            [&sink] { sink.done(); }};
}

// Sends what a handler answered through the library's response.
void answer(Response&& from, httplib::Response& res) {
    res.status = from.status;
    for (const auto& [name, value] : from.headers) res.set_header(name.c_str(), value);
    // A body with an announced length wins over a chunked one, and either wins over plain text. A
    // handler that set none of them, as for a redirect, sends just its status and headers.
    if (from.provider) {
        res.set_content_provider(
            from.content_length, from.content_type.c_str(),
            [provider = std::move(from.provider)](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                DataSink light = light_sink(sink);
                // The library calls again until the announced length is written, passing the
                // position reached as the offset, so a provider may write less than it was asked
                // for.
                return provider(offset, length, light);
            });
    } else if (from.chunked_provider) {
        res.set_chunked_content_provider(
            from.content_type.c_str(),
            [provider = std::move(from.chunked_provider)](std::size_t offset, httplib::DataSink& sink) {
                DataSink light = light_sink(sink);
                // No length tells the library when to stop here: the calls go on until the
                // provider uses done or returns false.
                return provider(offset, light);
            });
    } else if (!from.content_type.empty()) {
        // Text goes out only with a content type; with an empty type it is dropped.
        res.set_content(from.body, from.content_type.c_str());
    }
}

} // namespace

void Response::set_header(std::string name, std::string value) {
    // Appends without replacing, so a name set twice keeps both values.
    headers.emplace_back(std::move(name), std::move(value));
}

void Response::set_content(std::string text, std::string type) {
    body = std::move(text);
    content_type = std::move(type);
}

void Response::set_redirect(const std::string& url, int redirect_status) {
    set_header("Location", url);
    // A status outside 300 to 399 falls back to 302: 307 is kept, while 200 becomes 302.
    status = redirect_status >= 300 && redirect_status < 400 ? redirect_status : 302;
}

void Response::set_content_provider(std::size_t length, std::string type, ContentProvider content) {
    content_length = length;
    content_type = std::move(type);
    provider = std::move(content);
}

void Response::set_chunked_content_provider(std::string type, ChunkedContentProvider content) {
    content_type = std::move(type);
    chunked_provider = std::move(content);
}

// The threads and many of the handlers hold a reference to this object, so it must keep its
// address and outlive them. The destructor of HttpsServer joins both threads before it is
// released.
struct HttpsServer::Servers {
    struct Route {
        std::string method;
        std::string path;
        Handler handler;
    };
    void dispatch(const httplib::Request& req, httplib::Response& res);

    TempDir dir;
    std::filesystem::path ca_file;
    std::unique_ptr<httplib::SSLServer> server;
    httplib::Server plain;
    // Both ports are set in the constructor and do not change afterwards, so they are read without
    // the mutex.
    int port = 0;
    int plain_port = 0;
    std::thread thread;
    std::thread plain_thread;
    // Atomic because the plain server's threads count here without taking the mutex.
    std::atomic<std::size_t> plain_hits{0};

    // Guards stopping, routes and log. It is not recursive and must not be held while a handler
    // runs, since handlers may take it themselves.
    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    // Older routes for the same path stay in the list, shadowed by newer ones.
    std::vector<Route> routes;
    std::vector<LoggedRequest> log;
};

std::string LoggedRequest::header(const std::string& name) const {
    // The map's keys keep their case, so a lookup by key would miss other spellings. Lowering both
    // sides makes "Range" match "range".
    const std::string want = lower(name);
    for (const auto& [k, v] : headers) {
        if (lower(k) == want) return v;
    }
    return {};
}

HttpsServer::HttpsServer() : servers_(std::make_unique<Servers>()) {
    Servers& s = *servers_;
    // libcurl's global set-up must come before the server's threads.
    http_global_init();
    synth::TlsIdentity id = synth::make_tls_identity(2);
    s.ca_file = s.dir / "test-ca.pem";
    // Clients get only the authority's certificate as a file; the server's certificate and key are
    // handed over in memory.
    synth::write_cert_pem(s.ca_file, id.ca.get());

    s.server = std::make_unique<httplib::SSLServer>(id.server.get(), id.server_key.get());
    check(s.server->is_valid(), "SSL server set-up");
    // The library knows just this catch-all, and the real routes stay in our own locked list. That
    // is what lets a test add routes while the server is already listening.
    const auto catch_all = [&s](const httplib::Request& req, httplib::Response& res) { s.dispatch(req, res); };
    s.server->Get(".*", catch_all);
    s.server->Post(".*", catch_all);
    // Generous timeouts: a client under a sanitizer on a busy machine may take seconds to load
    // the system's trust store between connecting and its first TLS message.
    s.server->set_read_timeout(30, 0);
    s.server->set_write_timeout(30, 0);
    s.plain.set_read_timeout(30, 0);
    // Without no-delay an answer's body waits for the client to acknowledge its headers, up to 40 ms.
    s.server->set_tcp_nodelay(true);
    s.plain.set_tcp_nodelay(true);
    // The system picks a free port, so services in parallel tests do not collide.
    s.port = s.server->bind_to_any_port("127.0.0.1");
    check(s.port > 0, "bind");
    // Binding came first as a separate step, so the port is known before this thread starts.
    s.thread = std::thread([&s] { s.server->listen_after_bind(); });

    s.plain.Get(".*", [&s](const httplib::Request&, httplib::Response& res) {
        // Every GET counts whatever its path, which shows a test whether a client followed a
        // redirect down to plain HTTP.
        ++s.plain_hits;
        res.set_content("plain", "text/plain");
    });
    s.plain_port = s.plain.bind_to_any_port("127.0.0.1");
    check(s.plain_port > 0, "bind plain");
    s.plain_thread = std::thread([&s] { s.plain.listen_after_bind(); });
    // stop() does nothing to a server whose loop has not begun yet, so wait for both loops.
    while (!s.server->is_running() || !s.plain.is_running()) std::this_thread::yield();
}

HttpsServer::~HttpsServer() {
    Servers& s = *servers_;
    {
        std::lock_guard lock(s.mutex);
        // Set under the mutex so that a waiter cannot read the old flag and then fall asleep after
        // the notification has passed.
        s.stopping = true;
    }
    // Must come before the joins: a handler still waiting in serve_slowly would otherwise hold up
    // the shutdown for the rest of its wait.
    s.stopped.notify_all();
    s.server->stop();
    s.plain.stop();
    // Both loops use the servers, so they must have ended before the members are destroyed;
    // destroying a thread that is still joinable would also terminate the process.
    s.thread.join();
    s.plain_thread.join();
}

std::string HttpsServer::origin() const { return "https://127.0.0.1:" + std::to_string(servers_->port); }

std::string HttpsServer::url(std::string_view path) const { return origin() + std::string(path); }

std::string HttpsServer::plain_url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(servers_->plain_port) + std::string(path);
}

const std::filesystem::path& HttpsServer::ca_file() const { return servers_->ca_file; }

Settings HttpsServer::settings() const {
    Settings s;
    s.service_origin = origin();
    s.extra_ca_file = servers_->ca_file;
    return s;
}

void HttpsServer::add(std::string method, std::string path, Handler handler) {
    // Tests may register routes while requests are being dispatched on the server's threads.
    std::lock_guard lock(servers_->mutex);
    servers_->routes.push_back({std::move(method), std::move(path), std::move(handler)});
}

void HttpsServer::get(std::string path, Handler handler) { add("GET", std::move(path), std::move(handler)); }

void HttpsServer::post(std::string path, Handler handler) {
    add("POST", std::move(path), std::move(handler));
}

void HttpsServer::Servers::dispatch(const httplib::Request& req, httplib::Response& res) {
    // Copied out under the lock and called after its release, so a handler may block, add routes
    // or read the log without a deadlock.
    Handler handler;
    LoggedRequest logged{req.method, req.path, {req.params.begin(), req.params.end()},
                         {req.headers.begin(), req.headers.end()}, req.body};
    {
        std::lock_guard lock(mutex);
        // Comes before the lookup, so a request that ends in 404 also shows up in the log and the
        // hit counts.
        log.push_back(logged);
        // Walks from the newest route to the oldest: with A and then B registered for one path, B
        // is found first.
        for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
            // The path carries no query, which the library has already split off into the
            // parameters.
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
    Response answered;
    handler(logged, answered);
    answer(std::move(answered), res);
}

void HttpsServer::serve_file(std::string path, std::string bytes) {
    // Shared because the provider runs after the handler has returned, and several requests may
    // stream the same bytes at once.
    auto data = std::make_shared<const std::string>(std::move(bytes));
    // The library answers a single "Range" itself (206 and Content-Range) when the status is left unset.
    get(std::move(path), [data](const LoggedRequest&, Response& res) {
        res.set_content_provider(data->size(), "application/octet-stream",
                                 [data](std::size_t offset, std::size_t length, DataSink& sink) {
                                     // For 10 bytes and "Range: bytes=4-" the library passes
                                     // offset 4 and length 6; without a range it passes 0 and 10.
                                     sink.write(data->data() + offset, length);
                                     return true;
                                 });
    });
}

void HttpsServer::serve_ignoring_range(std::string path, std::string bytes) {
    auto data = std::make_shared<const std::string>(std::move(bytes));
    get(std::move(path), [data](const LoggedRequest&, Response& res) {
        // A status set here keeps the library from making the answer a 206.
        res.status = 200;
        res.set_chunked_content_provider("application/octet-stream", [data](std::size_t offset, DataSink& sink) {
            // Ten bytes take two calls: offset 0 writes all ten, then offset 10 ends the body.
            // Empty bytes end it on the first call.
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
                               std::chrono::milliseconds gap, std::chrono::milliseconds held) {
    auto data = std::make_shared<const std::string>(std::move(bytes));
    Servers& s = *servers_;
    get(std::move(path), [&s, data, piece, gap, held](const LoggedRequest&, Response& res) {
        // The handler itself waits, before anything is sent, so the client sees no status or
        // headers during this time.
        if (held > std::chrono::milliseconds::zero()) {
            std::unique_lock lock(s.mutex);
            // The wait releases the mutex while it sleeps, so other requests are still logged and
            // dispatched.
            s.stopped.wait_for(lock, held, [&s] { return s.stopping; });
        }
        res.status = 200;
        res.set_content_provider(data->size(), "application/octet-stream",
                                 [&s, data, piece, gap](std::size_t offset, std::size_t, DataSink& sink) {
                                     // The gap ends early when the server stops, so no test waits on it.
                                     if (offset > 0) {
                                         // The first piece, at offset 0, goes out without a gap.
                                         std::unique_lock lock(s.mutex);
                                         // True means the server is stopping, and the body is cut
                                         // short; a plain timeout goes on to the next piece.
                                         if (s.stopped.wait_for(lock, gap, [&s] { return s.stopping; })) {
                                             return false;
                                         }
                                     }
                                     // Ten bytes with a piece of 4 go out as 4, 4 and 2. The piece
                                     // must be above zero, or the offset would never advance.
                                     const std::size_t n = std::min(piece, data->size() - offset);
                                     return sink.write(data->data() + offset, n);
                                 });
    });
}

void HttpsServer::serve_dropping(std::string path, std::string bytes, std::size_t keep) {
    auto data = std::make_shared<const std::string>(std::move(bytes));
    get(std::move(path), [data, keep](const LoggedRequest&, Response& res) {
        res.status = 200;
        res.set_content_provider(data->size(), "application/octet-stream",
                                 [data, keep](std::size_t offset, std::size_t, DataSink& sink) {
                                     if (offset >= keep) return false; // closes the connection
                                     // With 100 bytes and a keep of 30, the first call writes 30
                                     // and the next, at offset 30, gives up, leaving the client 70
                                     // short. The keep must not exceed the size of the bytes, as
                                     // nothing here checks their end.
                                     return sink.write(data->data() + offset, keep - offset);
                                 });
    });
}

std::shared_ptr<std::atomic<std::uint64_t>> HttpsServer::serve_endless(std::string path, std::string piece) {
    // Shared with the caller, who can read it while the stream is running and even after the
    // service is gone.
    auto sent = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto data = std::make_shared<const std::string>(std::move(piece));
    get(std::move(path), [data, sent](const LoggedRequest&, Response& res) {
        res.status = 200;
        res.set_chunked_content_provider("application/octet-stream", [data, sent](std::size_t, DataSink& sink) {
            // This stream never calls done, so a failed write is how it notices that the client
            // has left. The count grows only after a successful write and tells what the sink
            // took, not what the client read.
            if (!sink.write(data->data(), data->size())) return false;
            *sent += data->size();
            return true;
        });
    });
    return sent;
}

void HttpsServer::serve_status(std::string path, int status, std::string body, std::string content_type) {
    // Captures copies, because the handler runs after this call has returned and its arguments are
    // gone.
    const auto handler = [=](const LoggedRequest&, Response& res) {
        res.status = status;
        res.set_content(body, content_type);
    };
    get(path, handler);
    post(std::move(path), handler);
}

void HttpsServer::redirect_to_plain(std::string path, std::string target) {
    const std::string location = plain_url(target);
    const auto handler = [location](const LoggedRequest&, Response& res) { res.set_redirect(location, 302); };
    get(path, handler);
    post(std::move(path), handler);
}

std::vector<LoggedRequest> HttpsServer::requests() const {
    std::lock_guard lock(servers_->mutex);
    // Returns a copy, so the caller can go through it while new requests arrive.
    return servers_->log;
}

std::size_t HttpsServer::hits(std::string_view path) const {
    std::lock_guard lock(servers_->mutex);
    const auto& log = servers_->log;
    // GET and POST count together, and "/a?x=1" counts as "/a".
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [&](const LoggedRequest& r) { return r.path == path; }));
}

std::size_t HttpsServer::plain_hits() const { return servers_->plain_hits.load(); }

} // namespace vl::test
