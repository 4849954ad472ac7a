/*
 * Sends GETs one after the other through a single libcurl handle, which keeps its connection open
 * between them, and adds up the time of those that reused it. A first, untimed request opens the
 * connection and lets the client's own socket be checked.
 */
#include "tests/support/round_trips.hpp"

#include "app/net/http_client.hpp"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <memory>

namespace vl::test {
namespace {

// Claiming all the bytes keeps the transfer going; a different count makes libcurl abort it with a
// write error.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

bool answered(CURL* curl, const std::string& url) {
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    EXPECT_EQ(rc, CURLE_OK) << url << ": " << curl_easy_strerror(rc);
    EXPECT_EQ(status, 200) << url;
    return rc == CURLE_OK && status == 200;
}

} // namespace

std::chrono::milliseconds time_answers_on_kept_connections(const std::string& url,
                                                           const std::filesystem::path& ca_file, int count) {
    using Clock = std::chrono::steady_clock;
    http_global_init();
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    // libcurl's default, stated: a request held back by the client would be charged to the server.
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    // The failure is already recorded for the test, so a zero duration is enough here.
    if (!answered(curl, url)) return {};
    curl_socket_t socket = CURL_SOCKET_BAD;
    int nodelay = 0;
    socklen_t size = sizeof nodelay;
    EXPECT_TRUE(curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK &&
                ::getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &nodelay, &size) == 0 && nodelay != 0)
        << url << ": the client's own socket holds its requests back";

    Clock::duration total{};
    // Only reused connections advance the count, so the loop may send more requests than it times.
    for (int timed = 0, opened_in_a_row = 0; timed < count;) {
        const auto start = Clock::now();
        if (!answered(curl, url)) break;
        const auto took = Clock::now() - start;
        long opened = 0;
        curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &opened);
        // Zero new connections for the last transfer means that it reused the open one.
        if (opened == 0) {
            total += took;
            ++timed;
            opened_in_a_row = 0;
        } else if (++opened_in_a_row == 2) {
            // A single reopening is normal once a server's limit per connection is reached; a
            // second one right after it means the fresh connection was not kept either.
            ADD_FAILURE() << url << ": the server keeps no connection alive";
            break;
        }
    }
    // Rounded down once at the end, so fractions of a millisecond still add up across answers.
    return std::chrono::duration_cast<std::chrono::milliseconds>(total);
}

} // namespace vl::test
