#pragma once
// The sign-in API's answer and the mapping of its error codes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json_read.hpp"

namespace vl {

struct Answer {
    std::optional<std::string> token;
    std::optional<std::string> username;
    std::optional<std::string> ticket;
    std::optional<std::uint8_t> security;
    std::optional<std::string> error;
};

// One JSON object and nothing after it; every key optional or null, unknown keys skipped. A repeated
// key, a value of another type (a `security` above 255, a fraction, a negative) or any other JSON
// shape gives none.
// Strict record reader of the answer (see core/json_read.hpp).
Result<void> read_json(const JsonIn& in, Answer& out);

std::optional<Answer> parse_answer(std::string_view body);

// The Coded error for the service's `error` text: the known codes keep their name, anything else
// is "other" with that text as detail.
Error answer_error(std::string_view service_error);

} // namespace vl
