#pragma once
// Whether a server holds its answers back. A server that writes an answer in two pieces (headers,
// then body) without TCP no-delay sends the second only once the client has acknowledged the first,
// and a client on a kept-alive connection delays that acknowledgement, 40 ms at the least on Linux,
// hoping to send it along with data of its own. Such an answer takes that long however fast the
// machine. It is sent at once only where the server closes the connection after it.

#include <chrono>
#include <filesystem>
#include <string>

namespace vl::test {

// The least that a delayed acknowledgement holds an answer back.
inline constexpr std::chrono::milliseconds kDelayedAck{40};

// The time that `count` answers on kept-alive connections take: GETs of `url` one after the other,
// trusting `ca_file`, from a client that sends each request at once; a request that opens a
// connection is not counted (the servers keep one for five answers). Fails the test when a request
// fails or is not answered 200, or when the server keeps no connection alive.
std::chrono::milliseconds time_answers_on_kept_connections(const std::string& url,
                                                           const std::filesystem::path& ca_file, int count);

} // namespace vl::test
