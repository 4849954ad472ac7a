/*
 * Checks the layer that posts JSON to the service and reads its reply, along with the small
 * helpers for host, token and device name. A reply passes through api_post and ends as a parsed
 * answer or an error whose page text is compared. The tests with a server also read its log and
 * hit counters, because what was not sent matters as much as what came back.
 */
#include <gtest/gtest.h>

#include "app/login/api.hpp"
#include "app/net/endpoints.hpp"
#include "app/platform/keychain_fake.hpp"
#include "tests/support/https_server.hpp"

namespace vl {
namespace {

// The settings are taken from the running server, so they must be declared after it.
class ApiPost : public ::testing::Test {
protected:
    test::HttpsServer server;
    Settings settings = server.settings();
};

// The body decides and the status does not: a 500 with a token succeeds, a 200 with an error
// fails. An error wins over a token in the same body, and a body that cannot be read gives the
// service's host as detail.
TEST_F(ApiPost, ReadsTheAnswerWhateverTheStatus) {
    struct Case {
        int status;
        std::string body;
        std::string result; // "ok:<token>" or the page's error text
    } cases[] = {
        {200, R"({"token":"t1","username":"Jane","security":3})", "ok:t1"},
        {500, R"({"token":"t2"})", "ok:t2"},
        {401, R"({"error":"invalidCredentials"})", "invalidCredentials|"},
        {200, R"({"error":"totpRequired"})", "totpRequired|"},
        {403, R"({"error":"totpInvalid"})", "totpInvalid|"},
        {429, R"({"error":"tooManyAttempts"})", "tooManyAttempts|"},
        {429, R"({"error":"tooManyAttemptsIp"})", "tooManyAttemptsIp|"},
        {429, R"({"error":"tooMany"})", "tooMany|"},
        {401, R"({"error":"signedOut","token":"ignored"})", "signedOut|"},
        {200, R"({"error":""})", "other|"},
        {400, R"({"error":"accountLocked"})", "other|accountLocked"},
        {502, "<html><body>Bad gateway</body></html>", "other|127.0.0.1"},
        {200, R"({"security":300})", "other|127.0.0.1"},
        {200, R"({"token":"a","token":"b"})", "other|127.0.0.1"},
        {200, R"(["t","Jane",null,1,null])", "other|127.0.0.1"},
        {200, "", "other|127.0.0.1"},
    };
    for (const auto& c : cases) {
        server.serve_status("/api/launcher/login", c.status, c.body, "application/json");
        auto answer =
            api_post(settings, nlohmann::json{{"b", 1}, {"a", 2}}, server.url("/api/launcher/login"));
        // Folds success and failure into one string, so a row needs a single expected value; an
        // answer without a token would read "ok:".
        const std::string result =
            answer ? "ok:" + answer->token.value_or("") : error_text_for_ui(answer.error());
        EXPECT_EQ(result, c.result) << c.status << " " << c.body;
    }
    const auto log = server.requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].method, "POST");
    // The object was built with "b" first; the JSON library writes its keys sorted.
    EXPECT_EQ(log[0].body, R"({"a":2,"b":1})");
    EXPECT_EQ(log[0].header("Content-Type"), "application/json");
    EXPECT_EQ(log[0].header("User-Agent"), "VeskarothLauncher/0.1.0");
}

TEST_F(ApiPost, OfflineWhenNoStatusArrives) {
    // A port where no server is expected to listen stands for a lost connection.
    auto answer = api_post(settings, nlohmann::json::object(), "https://127.0.0.1:1/api/launcher/login");
    ASSERT_FALSE(answer);
    EXPECT_EQ(error_text_for_ui(answer.error()), "offline|");
    // Not https: refused before anything is sent, which is offline too.
    answer = api_post(settings, nlohmann::json::object(), server.plain_url("/api/launcher/login"));
    ASSERT_FALSE(answer);
    EXPECT_EQ(error_text_for_ui(answer.error()), "offline|");
    EXPECT_EQ(server.plain_hits(), 0u);
}

// Redirects inside the origin are followed, whether the target is a full address or just a path.
// One to another origin ends in an error that names the service's host, for 302 as well as for 307
// and 308, which would repeat the body.
TEST_F(ApiPost, ASecretNeverFollowsARedirectToAnotherOrigin) {
    // The test certificate also names localhost: the same server under another origin.
    const std::string other = "https://localhost:" + server.origin().substr(server.origin().rfind(':') + 1);
    server.serve_status("/elsewhere", 200, R"({"token":"stolen"})", "application/json");
    server.serve_status("/moved", 200, R"({"token":"t1"})", "application/json");
    struct Case {
        int status;
        std::string target;
        std::string result;
    } cases[] = {
        {307, other + "/elsewhere", "other|127.0.0.1"},
        {308, other + "/elsewhere", "other|127.0.0.1"},
        {302, other + "/elsewhere", "other|127.0.0.1"},
        {307, server.url("/moved"), "ok:t1"},
        {307, "/moved", "ok:t1"},
    };
    for (const auto& c : cases) {
        // The row is copied into the handler, which runs on the server's side and outlives this
        // turn of the loop.
        server.post("/api/launcher/login", [c](const test::LoggedRequest&, test::Response& res) {
            res.status = c.status;
            res.set_header("Location", c.target);
        });
        auto answer =
            api_post(settings, nlohmann::json{{"password", "secret"}}, server.url("/api/launcher/login"));
        const std::string result =
            answer ? "ok:" + answer->token.value_or("") : error_text_for_ui(answer.error());
        EXPECT_EQ(result, c.result) << c.status << " " << c.target;
    }
    // The hit count is the real proof: the error text alone would not show whether the password
    // had already been sent.
    EXPECT_EQ(server.hits("/elsewhere"), 0u);
    // Two of the five rows stay on the same origin.
    EXPECT_EQ(server.hits("/moved"), 2u);
}

// The brackets of an IPv6 host stay, and the colons inside them are not taken for a port. Upper
// case is kept and a trailing slash is dropped.
TEST(ServiceHost, SchemeAndPortStripped) {
    EXPECT_EQ(host_of_origin("https://veskaroth.example"), "veskaroth.example");
    EXPECT_EQ(host_of_origin("https://127.0.0.1:8443"), "127.0.0.1");
    EXPECT_EQ(host_of_origin("https://[::1]:8443"), "[::1]");
    EXPECT_EQ(host_of_origin("https://Host.Example:1/"), "Host.Example");
}

// Opening, reading and forgetting can each fail separately. A read then gives no token and a
// forget does nothing, so callers have no keychain error to handle.
TEST(Token, KeychainFailuresReadAsNoToken) {
    FakeKeychain keychain;
    EXPECT_EQ(read_token(keychain), std::nullopt);
    keychain.set_secret("tok");
    EXPECT_EQ(read_token(keychain), "tok");
    keychain.fail_read(true);
    EXPECT_EQ(read_token(keychain), std::nullopt);
    keychain.fail_read(false);
    keychain.fail_open(true);
    EXPECT_EQ(read_token(keychain), std::nullopt);
    forget_token(keychain); // ignored failure
    // The keychain could not be opened, so the token is still there.
    EXPECT_EQ(keychain.secret(), "tok");
    keychain.fail_open(false);
    keychain.fail_forget(true);
    forget_token(keychain);
    keychain.fail_forget(false);
    forget_token(keychain);
    // Gone after the third call: the two before it failed without a word.
    EXPECT_EQ(keychain.secret(), std::nullopt);
    forget_token(keychain); // no item: still fine
}

// The fallback covers a missing name and one that is not UTF-8; the byte FF cannot occur in UTF-8.
// An empty name is set, so it is passed on as it is.
TEST(DeviceName, ComputerNameOrWindows) {
    EXPECT_EQ(device_name(nullptr), "Windows");
    EXPECT_EQ(device_name("DESKTOP-42"), "DESKTOP-42");
    EXPECT_EQ(device_name("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(device_name("bad\xFF"), "Windows");
    EXPECT_EQ(device_name(""), "");
}

} // namespace
} // namespace vl
