/*
 * Runs sign-in, sign-out and the account details command against a local HTTPS server, a fake
 * keychain and state kept in a temporary folder. A test scripts the server's answer, calls a
 * command, then checks the answer text along with what is left in the keychain, the preferences
 * and the log. Those stores are written one after another, so several tests break one of them to
 * pin the order and what a half-finished command leaves behind. Tests that need an existing
 * session call signed_in first, and break the preferences file only after that.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "app/login/account.hpp"
#include "app/platform/keychain_fake.hpp"
#include "app/state/app_state.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

using test::read_file;

constexpr const char* kLogin = "/api/launcher/login";
constexpr const char* kLogout = "/api/launcher/logout";
constexpr const char* kMe = "/api/launcher/me";

// Members are destroyed in reverse order, so this fixture lets go of its state before the server
// and the temporary home folder go away.
class Account : public ::testing::Test {
protected:
    void SetUp() override {
        // The device name in the login request comes from this variable; one inherited from the
        // machine would break the bodies that expect "Windows".
        unsetenv("COMPUTERNAME");
        load_state(server.settings());
    }

    // The state as the launcher loads it with `settings`; the preferences come from prefs.json.
    void load_state(const Settings& settings) {
        // A test may call this again with other settings: the folders are the same, so preferences
        // stored earlier are read back while the service origin changes.
        auto loaded = AppState::load(StateFolders{home / "data", home / "logs"}, settings);
        // A failure here returns from this helper alone. During SetUp GoogleTest then skips the
        // test body, but a call from inside a test lets that test go on.
        ASSERT_TRUE(loaded) << loaded.error().full_text();
        state = std::move(*loaded);
    }

    // The environment belongs to the whole process, so a name set by one test would reach the
    // next.
    void TearDown() override { unsetenv("COMPUTERNAME"); }

    // Preferences as if signed in earlier.
    void signed_in(std::string name = "Jane", std::optional<std::uint8_t> security = 2) {
        // Goes through update_prefs so that the file holds the session as well, which a later
        // load_state relies on. It must therefore run before break_prefs_file.
        ASSERT_TRUE(update_prefs(*state, [&](Prefs& p) -> Result<void> {
            p.accountName = name;
            p.signedInAs = name;
            p.security = security;
            return {};
        }));
        // The token is the other half of a session. Tests for a lost token clear it again after
        // this call, leaving preferences that still say signed in.
        keychain.set_secret("tok-1");
    }
    // A log that does not exist reads as empty, so comparing with "" means that nothing was
    // logged.
    std::string log_text() const {
        return std::filesystem::exists(state->log_path()) ? read_file(state->log_path()) : "";
    }
    // A folder where prefs.json is renamed to makes every later store fail.
    void break_prefs_file() {
        // The file has to go first, since a folder cannot be created where a regular file stands.
        std::filesystem::remove(state->prefs_path());
        std::filesystem::create_directories(state->prefs_path() / "blocked");
    }
    // Filters the server's log by path, oldest first, so one command's requests can be counted
    // apart from another's.
    std::vector<test::LoggedRequest> requests_to(std::string_view path) const {
        std::vector<test::LoggedRequest> out;
        for (auto& r : server.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }

    test::TempDir home;
    test::HttpsServer server;
    std::shared_ptr<AppState> state;
    FakeKeychain keychain;
    int status_calls = 0;
    // Stands in for the launcher status that a successful login or logout returns as its answer.
    // The counter shows whether a failed command asked for it.
    StatusJson status = [this] {
        ++status_calls;
        return std::string(R"({"running":false})");
    };
};

TEST_F(Account, LoginSendsTrimmedNameAndNullCodeThenStoresTokenAndNames) {
    server.serve_status(kLogin, 200, R"({"token":"tok-9","username":"JaneDoe","security":3})",
                        "application/json");
    const CommandAnswer answer =
        account_login(*state, keychain, "\xC2\xA0 jane \xE3\x80\x80", " pass word ", "\xE2\x80\x83 ", status);
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, R"({"running":false})");
    EXPECT_EQ(status_calls, 1);
    const auto sent = requests_to(kLogin);
    ASSERT_EQ(sent.size(), 1u);
    // Keys come out sorted. The name loses its Unicode blanks, the password keeps its own, and a
    // code made of blanks alone is sent as null.
    EXPECT_EQ(sent[0].body, R"({"code":null,"device":"Windows","password":" pass word ","username":"jane"})");
    EXPECT_EQ(keychain.secret(), "tok-9");
    const Prefs prefs = prefs_snapshot(*state);
    EXPECT_EQ(prefs.signedInAs, "JaneDoe");
    // The service's spelling replaces the typed "jane" in both name fields.
    EXPECT_EQ(prefs.accountName, "JaneDoe");
    EXPECT_EQ(prefs.security, 3);
    EXPECT_TRUE(log_text().ends_with(" signed in\n")) << log_text();
    // The token and the password live in the keychain and the request only.
    for (const std::string& text : {read_file(state->prefs_path()), log_text()}) {
        EXPECT_EQ(text.find("tok-9"), std::string::npos);
        EXPECT_EQ(text.find("pass word"), std::string::npos);
    }
}

// A token makes the login succeed even with status 500. Without a username in the answer, the
// trimmed typed name is stored instead.
TEST_F(Account, LoginCodeAndDeviceAndAnswerWithoutNameOrSecurity) {
    setenv("COMPUTERNAME", "DESK-7", 1);
    // Plants an old level, so the nullopt at the end proves that login cleared it rather than that
    // it was never set.
    ASSERT_TRUE(update_prefs(*state, [](Prefs& p) -> Result<void> {
        p.security = 9;
        return {};
    }));
    server.serve_status(kLogin, 500, R"({"token":"tok-2","ticket":"x"})", "application/json");
    const CommandAnswer answer = account_login(*state, keychain, " Bob ", "pw", " 123456 ", status);
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(requests_to(kLogin).at(0).body,
              R"({"code":"123456","device":"DESK-7","password":"pw","username":"Bob"})");
    const Prefs prefs = prefs_snapshot(*state);
    EXPECT_EQ(prefs.signedInAs, "Bob");
    EXPECT_EQ(prefs.accountName, "Bob");
    EXPECT_EQ(prefs.security, std::nullopt);
}

// The answer text is a code, a bar and a detail. Unknown codes move into the detail, an unreadable
// body gives the service's host, and an answer with neither error nor token gives "no token".
TEST_F(Account, LoginFailuresLeaveEverythingAsItWas) {
    struct Case {
        int status;
        std::string body;
        std::string text;
    } cases[] = {
        {401, R"({"error":"invalidCredentials"})", "invalidCredentials|"},
        {200, R"({"error":"totpRequired"})", "totpRequired|"},
        {200, R"({"error":""})", "other|"},
        {200, R"({"error":"suspended"})", "other|suspended"},
        {502, "<html>Bad gateway</html>", "other|127.0.0.1"},
        {200, R"({"username":"Jane"})", "other|no token"},
    };
    const Prefs before = prefs_snapshot(*state);
    for (const auto& c : cases) {
        server.serve_status(kLogin, c.status, c.body, "application/json");
        const CommandAnswer answer =
            account_login(*state, keychain, "jane", "secret-pw", std::nullopt, status);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, c.text) << c.body;
    }
    // A refused login must not even open the keychain. The rows share one state, so these checks
    // after the loop cover all six.
    EXPECT_EQ(keychain.accesses(), 0);
    EXPECT_EQ(prefs_snapshot(*state), before);
    EXPECT_EQ(status_calls, 0);
    EXPECT_EQ(log_text(), "");
}

// The service accepts the login both times, so the failure lies in the keychain: first in opening
// it, then in storing the token.
TEST_F(Account, LoginKeychainFailures) {
    server.serve_status(kLogin, 200, R"({"token":"tok-3"})", "application/json");
    const Prefs before = prefs_snapshot(*state);
    keychain.fail_open(true);
    CommandAnswer answer = account_login(*state, keychain, "jane", "pw", std::nullopt, status);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "other|keychain unavailable: no secret service");
    // Opening has to work again, or the store failure would not be reached.
    keychain.fail_open(false);
    keychain.fail_store(true);
    answer = account_login(*state, keychain, "jane", "pw", std::nullopt, status);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "other|credential manager");
    EXPECT_EQ(keychain.secret(), std::nullopt);
    // Unchanged preferences show that the token is stored before the names are written.
    EXPECT_EQ(prefs_snapshot(*state), before);
}

// Pins the order keychain, preferences, log: when the middle step fails, the new token stays, the
// snapshot in memory keeps its old values and no "signed in" line appears.
TEST_F(Account, LoginWhosePreferencesCannotBeStoredKeepsTheToken) {
    server.serve_status(kLogin, 200, R"({"token":"tok-4"})", "application/json");
    const Prefs before = prefs_snapshot(*state);
    break_prefs_file();
    const CommandAnswer answer = account_login(*state, keychain, "jane", "pw", std::nullopt, status);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "other|cannot write " + state->prefs_path().string() + ": Is a directory");
    EXPECT_EQ(keychain.secret(), "tok-4");
    EXPECT_EQ(prefs_snapshot(*state), before);
    EXPECT_EQ(log_text(), "");
}

TEST_F(Account, LogoutTellsTheServiceForgetsTheTokenAndKeepsTheAccountName) {
    signed_in();
    server.serve_status(kLogout, 500, "<html>down</html>"); // the answer does not matter
    const CommandAnswer answer = account_logout(*state, keychain, status);
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, R"({"running":false})");
    // Must be an ASSERT, because the next line indexes the first element.
    ASSERT_EQ(requests_to(kLogout).size(), 1u);
    EXPECT_EQ(requests_to(kLogout)[0].body, R"({"token":"tok-1"})");
    EXPECT_EQ(keychain.secret(), std::nullopt);
    const Prefs prefs = prefs_snapshot(*state);
    EXPECT_EQ(prefs.signedInAs, std::nullopt);
    EXPECT_EQ(prefs.security, std::nullopt);
    // Signing out clears signedInAs and security but leaves the account name.
    EXPECT_EQ(prefs.accountName, "Jane");
    EXPECT_TRUE(log_text().ends_with(" signed out\n"));
}

TEST_F(Account, LogoutWithoutTokenOrConnection) {
    signed_in();
    // Leaves preferences that say signed in with no token behind them; logout then has nothing to
    // send and still succeeds.
    keychain.set_secret(std::nullopt);
    ASSERT_TRUE(account_logout(*state, keychain, status).ok);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(prefs_snapshot(*state).signedInAs, std::nullopt);

    signed_in();
    Settings offline = server.settings();
    // A port where no server is expected to listen, so the request fails before any status
    // arrives.
    offline.service_origin = "https://127.0.0.1:1";
    // Loads after signed_in, so the session is read back from prefs.json under the unreachable
    // origin.
    load_state(offline);
    ASSERT_TRUE(account_logout(*state, keychain, status).ok);
    EXPECT_EQ(keychain.secret(), std::nullopt);
    EXPECT_EQ(prefs_snapshot(*state).signedInAs, std::nullopt);

    signed_in();
    break_prefs_file();
    const CommandAnswer answer = account_logout(*state, keychain, status);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "other|cannot write " + state->prefs_path().string() + ": Is a directory");
    EXPECT_EQ(keychain.secret(), std::nullopt); // gone by then
}

// The preferences decide whether someone is signed in. A token lying in the keychain is not looked
// at, and the answer is the JSON text null.
TEST_F(Account, DetailsWhenSignedOutTouchNothing) {
    keychain.set_secret("tok-1");
    const CommandAnswer answer = account_details(*state, keychain, "en");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, "null");
    EXPECT_EQ(keychain.accesses(), 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Account, DetailsSendLocaleAndTokenAndPassTheDocumentOn) {
    signed_in();
    server.serve_status(kMe, 200, R"({"z":1,"a":{"y":[2,{"d":1,"c":0}],"b":"\u00e9"}})", "application/json");
    // "fr" passes through; upper case, a third letter, a digit or an empty locale falls back to
    // "en".
    struct Case {
        std::string locale, sent;
    } cases[] = {{"fr", "fr"}, {"en", "en"}, {"FR", "en"}, {"fra", "en"}, {"", "en"}, {"f1", "en"}};
    for (const auto& c : cases) {
        const CommandAnswer answer = account_details(*state, keychain, c.locale);
        ASSERT_TRUE(answer.ok) << answer.text;
        EXPECT_EQ(answer.text, "{\"a\":{\"b\":\"\xC3\xA9\",\"y\":[2,{\"c\":0,\"d\":1}]},\"z\":1}");
        // Earlier rows stay in the server's log, so the last request is the one this row sent.
        EXPECT_EQ(requests_to(kMe).back().body, R"({"locale":")" + c.sent + R"(","token":"tok-1"})");
    }
    // A JSON error document reaches the page too, whatever the status.
    server.serve_status(kMe, 500, R"({"error":"internal"})", "application/json");
    const CommandAnswer answer = account_details(*state, keychain, "en");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, R"({"error":"internal"})");
    EXPECT_EQ(prefs_snapshot(*state).signedInAs, "Jane");
}

TEST_F(Account, DetailsNeverCarryTheTokenToAnotherOrigin) {
    signed_in();
    const std::string other = "https://localhost:" + server.origin().substr(server.origin().rfind(':') + 1);
    server.serve_status("/elsewhere", 200, "{}", "application/json");
    server.post(kMe, [other](const test::LoggedRequest&, test::Response& res) {
        // A client that follows a 307 repeats the POST with its body, and the token is in that
        // body.
        res.status = 307;
        res.set_header("Location", other + "/elsewhere");
    });
    const CommandAnswer answer = account_details(*state, keychain, "en");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "other|127.0.0.1");
    EXPECT_EQ(server.hits("/elsewhere"), 0u);
}

// A refused token is an ordinary outcome, not an error: the answer is null, the token is removed
// and the session fields are cleared, while the account name stays.
TEST_F(Account, DetailsAfterTheTokenWasRevokedSignOut) {
    signed_in();
    server.serve_status(kMe, 401, R"({"error":"signedOut"})", "application/json");
    const CommandAnswer answer = account_details(*state, keychain, "en");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, "null");
    EXPECT_EQ(keychain.secret(), std::nullopt);
    const Prefs prefs = prefs_snapshot(*state);
    EXPECT_EQ(prefs.signedInAs, std::nullopt);
    EXPECT_EQ(prefs.security, std::nullopt);
    EXPECT_EQ(prefs.accountName, "Jane");
}

// Two commands overlap here: details sends tok-1 and waits, login stores tok-2, and then the
// refusal of tok-1 arrives. The clean-up after a 401 must not remove a token other than the one
// refused.
TEST_F(Account, ARefusalOfAnOlderTokenDoesNotUndoASignInMeanwhile) {
    signed_in("Jane");
    // The service's 401 for the old token is held until the new sign-in has finished.
    std::promise<void> asked, release;
    auto asked_future = asked.get_future();
    std::shared_future<void> released = release.get_future().share();
    // The shared future is captured by value, so the handler holds its own handle on it. A promise
    // can be set once, so this handler serves a single request.
    server.post(kMe, [&asked, released](const test::LoggedRequest&, test::Response& res) {
        asked.set_value();
        released.wait();
        res.status = 401;
        res.set_content(R"({"error":"signedOut"})", "application/json");
    });
    std::future<CommandAnswer> details;
    // Declared after the future: the held answer is let go before the future is waited for.
    struct LetGo {
        std::promise<void>& release;
        bool done = false;
        void operator()() {
            // Setting the promise a second time would throw. The flag lets the destructor run
            // after the explicit call, and lets it release the server when an ASSERT leaves the
            // test early.
            if (!done) release.set_value();
            done = true;
        }
        ~LetGo() { (*this)(); }
    } let_go{release};
    server.serve_status(kLogin, 200, R"({"token":"tok-2","username":"Joan","security":1})",
                        "application/json");

    details = std::async(std::launch::async, [&] { return account_details(*state, keychain, "en"); });
    // Once this is ready the server holds the request with the old token, so the login below
    // surely comes after it was sent.
    ASSERT_EQ(asked_future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Needs the server to answer a second request while the first is still held.
    ASSERT_TRUE(account_login(*state, keychain, "joan", "pw", std::nullopt, status).ok);
    let_go();
    const CommandAnswer answer = details.get();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(keychain.secret(), std::optional<std::string>("tok-2"));
    const Prefs prefs = prefs_snapshot(*state);
    EXPECT_EQ(prefs.signedInAs, "Joan");
    EXPECT_EQ(prefs.security, 1);
}

// With no token to send, the command ends the session by itself and answers null, as it does after
// a 401.
TEST_F(Account, DetailsWithoutATokenSignOutWithoutARequest) {
    signed_in();
    keychain.set_secret(std::nullopt);
    const CommandAnswer answer = account_details(*state, keychain, "en");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, "null");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(prefs_snapshot(*state).signedInAs, std::nullopt);
    // The same when the keychain cannot be read at all.
    signed_in();
    keychain.fail_read(true);
    EXPECT_EQ(account_details(*state, keychain, "en").text, "null");
    EXPECT_EQ(prefs_snapshot(*state).signedInAs, std::nullopt);
}

TEST_F(Account, DetailsErrors) {
    signed_in();
    server.serve_status(kMe, 200, "<html>maintenance</html>", "text/html");
    CommandAnswer answer = account_details(*state, keychain, "en");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "other|127.0.0.1");
    // A key given twice, however deep, leaves the page nothing it could trust.
    server.serve_status(kMe, 200, R"({"vornite": 5, "realms": [{"id": "a", "characters": 1, "characters": 9}]})",
                        "application/json");
    answer = account_details(*state, keychain, "en");
    EXPECT_FALSE(answer.ok);
    // The unreadable bodies above came with status 200, so it is the content that is refused.
    EXPECT_EQ(answer.text, "other|127.0.0.1");

    Settings offline = server.settings();
    offline.service_origin = "https://127.0.0.1:1";
    load_state(offline);
    answer = account_details(*state, keychain, "en");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "offline|");
    // Being offline says nothing about the token, so the session stays, unlike after a 401.
    EXPECT_EQ(prefs_snapshot(*state).signedInAs, "Jane");

    load_state(server.settings());
    // The status is enough to end the session; no error document is needed.
    server.serve_status(kMe, 401, "");
    break_prefs_file();
    answer = account_details(*state, keychain, "en");
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.text.starts_with("other|"));
    // The token is removed before the preferences are written, so it is gone even though that
    // write failed.
    EXPECT_EQ(keychain.secret(), std::nullopt);
}

} // namespace
} // namespace vl
