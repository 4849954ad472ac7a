#include "app/login/account.hpp"

#include "app/login/api.hpp"
#include "app/net/endpoints.hpp"
#include "app/net/http_client.hpp"
#include "app/state/app_state.hpp"
#include "core/json_read.hpp"
#include "core/text.hpp"

namespace vl {
namespace {

using json = nlohmann::json;

CommandAnswer failed(std::string text) { return {false, std::move(text)}; }

// The outermost message only: the page shows it after "other|".
CommandAnswer store_failed(const Error& error) { return failed("other|" + error.message_text()); }

// The account name stays: the game's configuration keeps using it.
Result<void> sign_out_prefs(Prefs& prefs) {
    prefs.signedInAs.reset();
    prefs.security.reset();
    return {};
}

bool is_two_lowercase_letters(std::string_view locale) {
    return locale.size() == 2 && locale[0] >= 'a' && locale[0] <= 'z' && locale[1] >= 'a' && locale[1] <= 'z';
}

Result<json> fetch_account(Keychain& keychain, std::string_view locale) {
    const std::optional<std::string> token = read_token(keychain);
    if (!token) return fail(coded_error("signedOut", ""));
    auto client = http_client();
    if (!client) return fail(std::move(client.error()));
    const json body = {{"locale", is_two_lowercase_letters(locale) ? std::string(locale) : "en"},
                       {"token", *token}};
    auto response = client->post_json(me_url(), body.dump(-1, ' ', false, json::error_handler_t::replace));
    if (!response && !client->status_arrived()) return fail(coded_error("offline", ""));
    if (client->status() == 401) {
        forget_token(keychain);
        return fail(coded_error("signedOut", ""));
    }
    // Any other status: the service's JSON goes to the page as it is, error documents included.
    auto document =
        response ? parse_json_text(response->body) : Result<json>(fail(Error::message("no body")));
    if (!document) return fail(coded_error_owned("other", service_host_name()));
    return std::move(*document);
}

} // namespace

CommandAnswer account_login(AppState& state, Keychain& keychain, std::string_view username,
                            std::string_view password, const std::optional<std::string>& code,
                            const StatusJson& status) {
    const std::string name(trim_unicode(username));
    json sent_code = nullptr;
    if (code) {
        if (const std::string_view trimmed = trim_unicode(*code); !trimmed.empty()) sent_code = trimmed;
    }
    const json request = {
        {"code", sent_code}, {"device", device_name()}, {"password", password}, {"username", name}};
    auto answer = api_post(request, login_url());
    if (!answer) return failed(error_text_for_ui(answer.error()));
    if (!answer->token) return failed("other|no token");

    if (auto opened = keychain.open(); !opened) return failed(error_text_for_ui(opened.error()));
    if (!keychain.store(*answer->token)) return failed("other|credential manager");

    const std::string account = answer->username.value_or(name);
    auto stored = update_prefs(state, [&](Prefs& prefs) -> Result<void> {
        prefs.signedInAs = account;
        prefs.accountName = account;
        prefs.security = answer->security;
        return {};
    });
    // The token stays in the keychain when this fails; the preferences show the earlier state.
    if (!stored) return store_failed(stored.error());
    append_log(state, "signed in");
    return {true, status()};
}

CommandAnswer account_logout(AppState& state, Keychain& keychain, const StatusJson& status) {
    if (const std::optional<std::string> token = read_token(keychain)) {
        // Signing out without a connection still signs out here: the answer does not matter.
        (void)api_post(json{{"token", *token}}, logout_url());
    }
    forget_token(keychain);
    if (auto stored = update_prefs(state, sign_out_prefs); !stored) return store_failed(stored.error());
    append_log(state, "signed out");
    return {true, status()};
}

CommandAnswer account_details(AppState& state, Keychain& keychain, std::string_view locale) {
    if (!prefs_snapshot(state).signedInAs) return {true, "null"};
    auto document = fetch_account(keychain, locale);
    if (document) return {true, document->dump(-1, ' ', false, json::error_handler_t::replace)};
    if (document.error().message_text() != "signedOut") return failed(error_text_for_ui(document.error()));
    if (auto stored = update_prefs(state, sign_out_prefs); !stored) return store_failed(stored.error());
    return {true, "null"};
}

} // namespace vl
