#pragma once
// The launcher's own HTTP client: https only (redirects too), the launcher's user agent, the
// system's trust store plus the configured extra CA file, and fixed timeouts. A client is built
// for each request; its functions block the calling thread, so run them on the blocking pool.

#include "core/error.hpp"

#include "app/platform/settings.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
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

// A transfer that stays slower than `bytes_per_second` for `window` on end fails with a time-out
// error (libcurl's low-speed limit), however often a byte arrives.
struct LowSpeedLimit {
    long bytes_per_second = 0;
    std::chrono::seconds window{0};
};

// How a client is built.
struct HttpClientOptions {
    std::optional<std::chrono::seconds> connect_timeout; // none: libcurl's own
    std::chrono::seconds total_timeout{20};              // from connecting to the last body byte; 0: none
    std::string user_agent;
    std::filesystem::path extra_ca_file; // PEM certificates trusted besides the system's; empty: none
    // No byte received for this long ends the request with a time-out error; none: only the
    // total timeout applies.
    std::optional<std::chrono::milliseconds> stall_timeout;
    // None: no floor for the rate.
    std::optional<LowSpeedLimit> low_speed;
    // For requests that carry a password, token or code: a redirect to another origin is not
    // followed; its answer is the request's final answer, and the request fails.
    bool same_origin_redirects_only = false;
};

// Sets the launcher's user agent on the options.
void apply_user_agent(HttpClientOptions& options);

// No answer that is read whole into memory comes near this; a longer one (an endless body) is cut
// off here and fails like an answer that could not be read.
inline constexpr std::size_t kMaxAnswerBytes = 16u << 20;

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
    // Asked at least every 50 ms while the transfer runs, whatever the connection does; false
    // aborts the transfer.
    std::function<bool()> keep_going;
};

class HttpClient {
public:
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    // Builds a client; fails with the client's error when libcurl or the TLS set-up refuse.
    static Result<HttpClient> build(const HttpClientOptions& options);

    // GET with extra header lines ("Name: value"); the whole body in memory, at most kMaxAnswerBytes.
    Result<HttpResponse> get(const std::string& url, const std::vector<std::string>& headers = {});
    // POST of a JSON text with the content type "application/json"; the answer as get() takes it.
    Result<HttpResponse> post_json(const std::string& url, const std::string& json_body);
    // GET whose answer goes to `handlers`; the error is the client's (also after an abort). An
    // exception thrown by a handler ends the transfer and becomes its error.
    Result<void> get_streamed(const std::string& url, const std::vector<std::string>& headers,
                              const HttpStreamHandlers& handlers);
    // The certificate that the server of `url` presented, in PEM, once it passed verification
    // against this client's trust store; the answer itself is not read.
    Result<std::string> server_certificate(const std::string& url);
    // Whether the last request received its final status before it ended (successfully or not).
    bool status_arrived() const;
    // The final status of the last request (0 when none arrived).
    long status() const;

private:
    struct Impl;
    explicit HttpClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A client with a 20-second total timeout and no connect timeout of its own, trusting the
// settings' extra CA file. It serves the sign-in API, whose requests carry secrets: it follows
// redirects within the request's origin only.
Result<HttpClient> http_client(const Settings& settings);
// A client with an 8-second connect timeout, the given total timeout and, when given, the time
// without a received byte after which the request fails.
Result<HttpClient> http_client_with_timeout(const Settings& settings, std::chrono::seconds total,
                                            std::optional<std::chrono::milliseconds> stall = std::nullopt);

} // namespace vl
