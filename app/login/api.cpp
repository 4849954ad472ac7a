#include "app/login/api.hpp"

#include <cstdlib>

#include "app/net/endpoints.hpp"
#include "app/net/http_client.hpp"
#include "core/text.hpp"

namespace vl {

Result<Answer> api_post(const Settings& settings, const nlohmann::json& body, const std::string& url) {
    auto client = http_client(settings);
    if (!client) return fail(std::move(client.error()));
    // The texts come from the page's JSON and are valid UTF-8; should one not be, it is repaired
    // rather than thrown over.
    const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto response = client->post_json(url, text);
    if (!response && !client->status_arrived()) return fail(coded_error("offline", ""));
    // Whatever the status: the service names its refusals in the answer's `error`.
    std::optional<Answer> answer;
    if (response) answer = parse_answer(response->body);
    if (!answer) return fail(coded_error_owned("other", service_host_name(settings)));
    if (answer->error) return fail(answer_error(*answer->error));
    return std::move(*answer);
}

std::optional<std::string> read_token(Keychain& keychain) {
    if (!keychain.open()) return std::nullopt;
    auto token = keychain.read();
    if (!token) return std::nullopt;
    return std::move(*token);
}

void forget_token(Keychain& keychain) {
    if (keychain.open()) (void)keychain.forget();
}

bool forget_refused_token(const PrefsWriter&, Keychain& keychain, const std::optional<std::string>& refused) {
    if (read_token(keychain) != refused) return false;
    if (refused) forget_token(keychain);
    return true;
}

std::string device_name(const char* computer_name) {
    if (!computer_name) return "Windows";
    const std::string_view name(computer_name);
    if (lossy_utf8(name) != name) return "Windows";
    return std::string(name);
}

std::string device_name() { return device_name(std::getenv("COMPUTERNAME")); }

} // namespace vl
