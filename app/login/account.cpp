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

CommandAnswer store_failed(const Error& error) { return failed(store_failure_text(error)); }

// The account name stays: the game's configuration keeps using it.
Result<void> sign_out(const PrefsWriter& writer) {
    Prefs prefs = prefs_snapshot(writer.state());
    prefs.signedInAs.reset();
    prefs.security.reset();
    return store_prefs(writer, std::move(prefs));
}

bool is_two_lowercase_letters(std::string_view locale) {
    return locale.size() == 2 && locale[0] >= 'a' && locale[0] <= 'z' && locale[1] >= 'a' && locale[1] <= 'z';
}

Result<json> fetch_account(const Settings& settings, Keychain& keychain, std::string_view locale,
                           std::optional<std::string>& sent) {
    const std::optional<std::string> token = read_token(keychain);
    if (!token) return fail(coded_error("signedOut", ""));
    sent = token;
    auto client = http_client(settings);
    if (!client) return fail(std::move(client.error()));
    const json body = {{"locale", is_two_lowercase_letters(locale) ? std::string(locale) : "en"},
                       {"token", *token}};
    auto response =
        client->post_json(me_url(settings), body.dump(-1, ' ', false, json::error_handler_t::replace));
    if (!response && !client->status_arrived()) return fail(coded_error("offline", ""));
    if (client->status() == 401) return fail(coded_error("signedOut", ""));
    // Any other status: the service's JSON goes to the page as it is, error documents included.
    auto document =
        response ? parse_json_text(response->body) : Result<json>(fail(Error::message("no body")));
    if (!document) return fail(coded_error_owned("other", service_host_name(settings)));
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
    auto answer = api_post(state.settings(), request, login_url(state.settings()));
    if (!answer) return failed(error_text_for_ui(answer.error()));
    if (!answer->token) return failed("other|no token");

    // The token and the names change under the writer lock, so a refusal of an older token
    // that arrives meanwhile cannot undo this sign-in.
    auto writer = state.lock_prefs_writer();
    if (auto opened = keychain.open(); !opened) return failed(error_text_for_ui(opened.error()));
    if (!keychain.store(*answer->token)) return failed("other|credential manager");

    const std::string account = answer->username.value_or(name);
    Prefs prefs = prefs_snapshot(state);
    prefs.signedInAs = account;
    prefs.accountName = account;
    prefs.security = answer->security;
    auto stored = store_prefs(writer, std::move(prefs));
    // The token stays in the keychain when this fails; the preferences show the earlier state.
    if (!stored) return store_failed(stored.error());
    append_log(state, "signed in");
    return {true, status()};
}

CommandAnswer account_logout(AppState& state, Keychain& keychain, const StatusJson& status) {
    if (const std::optional<std::string> token = read_token(keychain)) {
        // Signing out without a connection still signs out here: the answer does not matter.
        (void)api_post(state.settings(), json{{"token", *token}}, logout_url(state.settings()));
    }
    auto writer = state.lock_prefs_writer();
    forget_token(keychain);
    if (auto stored = sign_out(writer); !stored) return store_failed(stored.error());
    append_log(state, "signed out");
    return {true, status()};
}

CommandAnswer account_details(AppState& state, Keychain& keychain, std::string_view locale) {
    if (!prefs_snapshot(state).signedInAs) return {true, "null"};
    std::optional<std::string> sent; // the token the service was asked about
    auto document = fetch_account(state.settings(), keychain, locale, sent);
    if (document) return {true, document->dump(-1, ' ', false, json::error_handler_t::replace)};
    if (document.error().message_text() != "signedOut") return failed(error_text_for_ui(document.error()));
    auto writer = state.lock_prefs_writer();
    // A sign-in since the refused token was read keeps its token and names.
    if (!forget_refused_token(writer, keychain, sent)) return {true, "null"};
    if (auto stored = sign_out(writer); !stored) return store_failed(stored.error());
    return {true, "null"};
}

} // namespace vl
