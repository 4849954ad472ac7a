#pragma once
// The launcher's own HTTP client: https only (redirects too), the launcher's user agent, the
// system's trust store plus the configured extra CA file, and fixed timeouts. A client is built
// for each request; its functions block the calling thread, so run them on the blocking pool.

#include "core/error.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

inline constexpr std::string_view launcher_user_agent = "VeskarothLauncher/0.1.0";

// libcurl's process-wide set-up. Call it before any thread starts (the Runtime does); later calls
// do nothing.
void http_global_init();

// How a client is built.
struct HttpClientOptions {
    std::optional<std::chrono::seconds> connect_timeout; // none: libcurl's own
    std::chrono::seconds total_timeout{20};              // from connecting to the last body byte; 0: none
    // Gives up when less than one byte arrived in this long; none: never.
    std::optional<std::chrono::seconds> stall_timeout;
    std::string user_agent;
};

// Sets the launcher's user agent on the options.
void apply_user_agent(HttpClientOptions& options);

struct HttpResponse {
    long status = 0;
    std::string body;
};

// What a streamed GET does with the answer as it comes.
struct HttpStreamHandlers {
    // Called once the final answer's status and headers are in (also for an empty body), with the
    // announced body length when there is one; false aborts the transfer.
    std::function<bool(long status, std::optional<std::uint64_t> length)> on_status;
    // Called for each piece of the body, in order; false aborts the transfer.
    std::function<bool(const char* data, std::size_t size)> on_data;
};

class HttpClient {
public:
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    // Builds a client; fails with the client's error when libcurl or the TLS set-up refuse.
    static Result<HttpClient> build(const HttpClientOptions& options);

    // GET with extra header lines ("Name: value"); the whole body in memory.
    Result<HttpResponse> get(const std::string& url, const std::vector<std::string>& headers = {});
    // POST of a JSON text with the content type "application/json".
    Result<HttpResponse> post_json(const std::string& url, const std::string& json_body);
    // GET whose answer goes to `handlers`; the error is the client's (also after an abort).
    Result<void> get_streamed(const std::string& url, const std::vector<std::string>& headers,
                              const HttpStreamHandlers& handlers);
    // Whether the last request received its final status before it ended (successfully or not).
    bool status_arrived() const;
    // The final status of the last request (0 when none arrived).
    long status() const;

private:
    struct Impl;
    explicit HttpClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A client with a 20-second total timeout and no connect timeout of its own.
Result<HttpClient> http_client();
// A client with an 8-second connect timeout and the given total timeout.
Result<HttpClient> http_client_with_timeout(std::chrono::seconds total);

} // namespace vl
