#include "app/login/answer.hpp"

#include <array>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

namespace vl {
namespace {

using json = nlohmann::json;

// nlohmann keeps the last of two equal keys silently; the parser callback sees every key, so a
// repeat anywhere in the document is refused here.
std::optional<json> parse_without_repeated_keys(std::string_view text) {
    std::vector<std::set<std::string>> open_objects;
    bool repeated = false;
    auto callback = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start: open_objects.emplace_back(); break;
        case json::parse_event_t::object_end: open_objects.pop_back(); break;
        case json::parse_event_t::key:
            if (!open_objects.back().insert(parsed.get<std::string>()).second) repeated = true;
            break;
        default: break;
        }
        return true;
    };
    json value = json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
    if (value.is_discarded() || repeated) return std::nullopt;
    return value;
}

bool read_text(const json& object, const char* key, std::optional<std::string>& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

} // namespace

std::optional<Answer> parse_answer(std::string_view body) {
    const std::optional<json> value = parse_without_repeated_keys(body);
    if (!value || !value->is_object()) return std::nullopt;
    Answer answer;
    if (!read_text(*value, "token", answer.token) || !read_text(*value, "username", answer.username) ||
        !read_text(*value, "ticket", answer.ticket) || !read_text(*value, "error", answer.error))
        return std::nullopt;
    if (const auto it = value->find("security"); it != value->end() && !it->is_null()) {
        if (!it->is_number_unsigned() || it->get<std::uint64_t>() > 255) return std::nullopt;
        answer.security = static_cast<std::uint8_t>(it->get<std::uint64_t>());
    }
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
