#pragma once
// JSON requests to the service: feed fetches and report uploads.

#include "app/platform/settings.hpp"
#include "core/error.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vl {

// The answer of the report endpoints: `id` on success, `error` on refusal.
struct IdAnswer {
    std::optional<std::uint64_t> id;  // a non-negative integer
    std::optional<std::string> error; // "messageTooShort" and "tooMany" are understood
};

// Reads an IdAnswer from any JSON value; keys missing or of another type are left empty.
IdAnswer read_id_answer(const nlohmann::json& body);

// GETs `url` with "?t=<Unix seconds>" (12-second client) and gives the body as it came; fails with
// the client's error on a send failure or a status from 400 to 599. Callers that read records
// strictly parse the text themselves.
Result<std::string> fetch_text(const Settings& settings, const std::string& url);
// fetch_text, then the body parsed as JSON; a body that is not JSON fails.
Result<nlohmann::json> fetch_json(const Settings& settings, const std::string& url);

// POSTs a JSON body and gives the report number: "offline" when no status arrived,
// "messageTooShort", "tooMany" or "reportFailed|<status>" on refusal, "reportFailed|" without a
// usable `id`.
Result<std::uint64_t> post_with_timeout(const Settings& settings, std::chrono::seconds timeout,
                                        const std::string& url, const nlohmann::json& body);

} // namespace vl
