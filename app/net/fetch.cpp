/*
 * Talks to the service over a freshly built client for each request, and turns every failure into
 * an error the caller can pass on. fetch_json builds on fetch_text, which rejects error statuses
 * before any parsing. post_with_timeout instead reads the body even under a refusing status,
 * because read_id_answer may find the reason there.
 */
#include "app/net/fetch.hpp"

#include "app/net/http_client.hpp"
#include "core/json_read.hpp"

namespace vl {

IdAnswer read_id_answer(const nlohmann::json& body) {
    IdAnswer answer;
    if (!body.is_object()) return answer;
    if (const auto it = body.find("id"); it != body.end()) {
        // A parsed 42 is stored as unsigned; a signed value, as C++ code may build, needs the
        // second branch. With -1 or 7.0 `id` stays empty.
        if (it->is_number_unsigned()) {
            answer.id = it->get<std::uint64_t>();
        } else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
            answer.id = static_cast<std::uint64_t>(it->get<std::int64_t>());
        }
    }
    if (const auto it = body.find("error"); it != body.end() && it->is_string()) {
        answer.error = it->get<std::string>();
    }
    return answer;
}

Result<std::string> fetch_text(const std::string& url) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) return fail(Error::message("the system clock is set before 1970"));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    // The query is appended as it is, so `url` must not carry one of its own.
    const std::string full = url + "?t=" + std::to_string(seconds);

    auto client = http_client_with_timeout(std::chrono::seconds(12));
    if (!client) return fail(std::move(client.error()));
    auto response = client->get(full);
    if (!response) return fail(std::move(response.error()));
    // Other statuses count as success here, since the client itself does not fail on a status.
    if (response->status >= 400 && response->status <= 599) {
        return fail(Error::message("HTTP status " + std::to_string(response->status) + " for " + full));
    }
    return std::move(response->body);
}

Result<nlohmann::json> fetch_json(const std::string& url) {
    auto text = fetch_text(url);
    if (!text) return fail(std::move(text.error()));
    auto doc = parse_json_text(*text);
    if (!doc) return fail(std::move(doc.error()).context("the answer of " + url + " is not JSON"));
    return std::move(*doc);
}

Result<std::uint64_t> post_with_timeout(std::chrono::seconds timeout, const std::string& url,
                                        const nlohmann::json& body) {
    auto client = http_client_with_timeout(timeout);
    if (!client) return fail(std::move(client.error()));
    auto response = client->post_json(url, body.dump());
    // Whatever went wrong before the status arrived, the page only needs to know it was offline;
    // a failure inside the body leaves what arrived, which then reads as not JSON.
    if (!response && !client->status_arrived()) return fail(coded_error("offline", ""));
    const long status = client->status();
    // A broken transfer or unparsable text ends as JSON null, which gives an empty answer, so the
    // status alone decides below.
    const Result<nlohmann::json> doc = response ? parse_json_text(response->body) : nlohmann::json(nullptr);
    const IdAnswer answer = read_id_answer(doc.value_or(nullptr));
    // Status 503 without a known `error` becomes "reportFailed" with "503"; status 200 with id 42
    // returns 42.
    if (status < 200 || status > 299) {
        if (answer.error == "messageTooShort") return fail(coded_error("messageTooShort", ""));
        if (answer.error == "tooMany") return fail(coded_error("tooMany", ""));
        return fail(coded_error_owned("reportFailed", std::to_string(status)));
    }
    if (!answer.id) return fail(coded_error("reportFailed", ""));
    return *answer.id;
}

} // namespace vl
