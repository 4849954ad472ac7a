#include "app/login/answer.hpp"

#include <array>

#include "core/json_read.hpp"

namespace vl {

Result<void> read_json(const JsonIn& in, Answer& out) {
    RecordReader r(in, "Answer");
    r.optional("token", out.token)
        .optional("username", out.username)
        .optional("ticket", out.ticket)
        .optional("security", out.security)
        .optional("error", out.error);
    return r.finish();
}

std::optional<Answer> parse_answer(std::string_view body) {
    auto doc = parse_json_doc(body);
    // Only the object form: the array form of records is no answer of the sign-in API.
    if (!doc || !doc->value.is_object()) return std::nullopt;
    if (!doc->repeated.keys.empty()) return std::nullopt; // any key given twice, known or not
    Answer answer;
    if (!read_json(JsonIn::root(*doc), answer)) return std::nullopt;
    return answer;
}

Error answer_error(std::string_view service_error) {
    static constexpr std::array<std::string_view, 7> known = {
        "invalidCredentials", "totpRequired", "totpInvalid", "tooManyAttempts",
        "tooManyAttemptsIp",  "tooMany",      "signedOut"};
    for (std::string_view code : known)
        if (service_error == code) return coded_error(code, "");
    return coded_error("other", service_error);
}

} // namespace vl
