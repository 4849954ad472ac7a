/*
 * Runs refresh_status against a local test server and checks what it leaves in the remote state,
 * the preferences and the keychain. The feed comes first: it decides whether the launcher counts
 * as online and holds the release URL of each channel. The patch manifest, the release and, for a
 * signed-in player, the account answer are judged separately, each with its own rule for keeping
 * or dropping the old value. Serving a path again replaces its earlier answer, so one test can
 * play through several refreshes in a row.
 */
#include "app/commands/refresh.hpp"

#include "app/platform/keychain.hpp"
#include "core/sha256.hpp"
#include "tests/app/commands/command_fixture.hpp"
#include "tests/support/game_folder.hpp"

namespace vl {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A release that can be accepted. It has no notes, which lets a test see the default for a
// left-out text.
const std::string kRelease = R"({"version":"1.2.0","url":"https://x.test/e.zip","size":7,"sha256":"ab"})";

class RefreshTest : public test::CommandFixture {
protected:
    void serve_feed() {
        serve_json("/patches/launcher/launcher.json", test::two_realm_feed(server.origin()).dump());
    }
    // Signs in by the preferences alone. The token lives in the keychain, and a test that needs
    // one sets it itself.
    void sign_in(std::optional<std::uint8_t> security) {
        set_prefs_directly([&](Prefs& p) {
            p.signedInAs = "ann";
            p.security = security;
        });
    }
    // Returns a copy as of now, so call it again after each refresh; an earlier result does not
    // follow the state.
    RemoteState remote() const { return state->remote(); }
};

TEST_F(RefreshTest, StoresTheThreeDocuments) {
    serve_feed();
    serve_json("/patches/manifest.json",
               R"({"patch-Z.MPQ":{"version":"2","size":18446744073709551615,"sha256":"aa"}})");
    serve_json("/patches/emberlith/latest.json", kRelease);
    refresh_status(*ctx);
    RemoteState r = remote();
    EXPECT_TRUE(r.online);
    EXPECT_EQ(r.feed.realmlist, "logon.veskaroth.test");
    ASSERT_TRUE(r.patches.has_value());
    // 2^64 - 1, the largest unsigned 64-bit number. A reader that went through a signed or a
    // floating-point number would not give it back exactly.
    EXPECT_EQ(r.patches->at("patch-Z.MPQ").size, 18446744073709551615u);
    ASSERT_TRUE(r.emberlith.has_value());
    EXPECT_EQ(r.emberlith->version, "1.2.0");
    EXPECT_EQ(r.emberlith->notes, "");              // optional texts default to empty
    EXPECT_EQ(server.hits("/api/launcher/me"), 0u); // not signed in
    // Every feed is fetched with the time stamp.
    for (const auto& request : server.requests()) EXPECT_TRUE(request.params.count("t")) << request.path;
}

TEST_F(RefreshTest, EmptyManifestReplacesAndARefusedOneKeeps) {
    serve_feed();
    serve_json("/patches/manifest.json", R"({"a.MPQ":{"version":"1","size":1,"sha256":"aa"}})");
    refresh_status(*ctx);
    ASSERT_EQ(remote().patches->size(), 1u);
    serve_json("/patches/manifest.json", R"({"b.MPQ":{"version":"1","size":1}})"); // no sha256: refused
    refresh_status(*ctx);
    // One bad entry refuses the whole manifest: the old a.MPQ stays and nothing of the new one is
    // mixed in.
    ASSERT_EQ(remote().patches->size(), 1u);
    EXPECT_TRUE(remote().patches->contains("a.MPQ"));
    serve_json("/patches/manifest.json", "{}");
    refresh_status(*ctx);
    // An empty object is a valid manifest that lists no patches. The value must therefore be
    // present but empty, which differs from never having received one.
    ASSERT_TRUE(remote().patches.has_value());
    EXPECT_TRUE(remote().patches->empty());
}

TEST_F(RefreshTest, ReleaseIsDroppedOnlineAndKeptOffline) {
    serve_feed();
    serve_json("/patches/emberlith/latest.json", kRelease);
    refresh_status(*ctx);
    ASSERT_TRUE(remote().emberlith.has_value());

    // Feed unreachable: offline, the stored feed's release URL still serves a new release.
    server.serve_status("/patches/launcher/launcher.json", 500, "down");
    serve_json("/patches/emberlith/latest.json",
               R"({"version":"1.3.0","url":"https://x.test/e.zip","size":7,"sha256":"ab"})");
    // Being offline does not stop the release fetch, because the URL comes from the feed stored at
    // the last success.
    refresh_status(*ctx);
    EXPECT_FALSE(remote().online);
    EXPECT_EQ(remote().emberlith->version, "1.3.0");
    EXPECT_EQ(remote().feed.realmlist, "logon.veskaroth.test");

    // Offline and no release either: the release is kept.
    server.serve_status("/patches/emberlith/latest.json", 404, "");
    refresh_status(*ctx);
    EXPECT_EQ(remote().emberlith->version, "1.3.0");

    // Online without a release: none, so the page offers nothing.
    serve_feed();
    refresh_status(*ctx);
    EXPECT_TRUE(remote().online);
    EXPECT_FALSE(remote().emberlith.has_value());

    // A release whose version is not dotted numbers could never be installed: none either.
    serve_json("/patches/emberlith/latest.json", kRelease);
    refresh_status(*ctx);
    ASSERT_TRUE(remote().emberlith.has_value());
    serve_json("/patches/emberlith/latest.json",
               R"({"version":"2.6.0-beta","url":"https://x.test/e.zip","size":7,"sha256":"ab"})");
    refresh_status(*ctx);
    EXPECT_FALSE(remote().emberlith.has_value());
    EXPECT_EQ(game_status(ctx->state).emberlith.available, std::nullopt);
}

TEST_F(RefreshTest, ChannelFallsBackToStable) {
    json feed = test::two_realm_feed(server.origin());
    serve_json("/patches/launcher/launcher.json", feed.dump());
    serve_json("/patches/emberlith/latest.json", kRelease);
    // The feed has no "nightly" entry, so the stable URL is used and the player still gets a
    // release.
    set_prefs_directly([](Prefs& p) { p.channel = "nightly"; });
    refresh_status(*ctx);
    EXPECT_EQ(server.hits("/patches/emberlith/latest.json"), 1u);
    ASSERT_TRUE(remote().emberlith.has_value());

    // Replaces the whole channel table. Neither "nightly" nor the stable channel is left to fall
    // back to, and "test" must not be picked merely because it is there.
    feed["emberlith"] = json{{"test", server.url("/patches/emberlith/test.json")}};
    serve_json("/patches/launcher/launcher.json", feed.dump());
    refresh_status(*ctx);
    EXPECT_FALSE(remote().emberlith.has_value()); // no URL at all: as a failed fetch, online
    // Still the one hit from the first refresh: without a URL no request is made.
    EXPECT_EQ(server.hits("/patches/emberlith/latest.json"), 1u);
}

TEST_F(RefreshTest, SignedInWithoutTokenSignsOutWithoutARequest) {
    serve_feed();
    // No secret is put into the keychain. With no token there is nothing to ask the server about,
    // so name and security level are both cleared locally.
    sign_in(2);
    refresh_status(*ctx);
    EXPECT_EQ(server.hits("/api/launcher/me"), 0u);
    EXPECT_FALSE(prefs_snapshot(*state).signedInAs.has_value());
    EXPECT_FALSE(prefs_snapshot(*state).security.has_value());
}

TEST_F(RefreshTest, RefusedTokenIsForgotten) {
    serve_feed();
    sign_in(2);
    keychain.set_secret("tok");
    server.serve_status("/api/launcher/me", 401, R"({"error":"signedOut"})", "application/json");
    refresh_status(*ctx);
    EXPECT_FALSE(keychain.secret().has_value());
    EXPECT_FALSE(prefs_snapshot(*state).signedInAs.has_value());
    std::vector<std::string> bodies;
    for (const auto& r : server.requests())
        if (r.path == "/api/launcher/me") bodies.push_back(r.body);
    // Exactly one request, with the token in its body. A second entry here would mean that a
    // refused token was tried again.
    EXPECT_EQ(bodies, std::vector<std::string>{R"({"token":"tok"})"});
}

TEST_F(RefreshTest, OtherAccountFailuresKeepTheAccount) {
    serve_feed();
    sign_in(2);
    keychain.set_secret("tok");
    // A server error says nothing about the token. Signing out here would make the player log in
    // again after each short outage.
    server.serve_status("/api/launcher/me", 500, "<html>oops</html>", "text/html");
    refresh_status(*ctx);
    EXPECT_EQ(prefs_snapshot(*state).signedInAs, std::optional<std::string>("ann"));
    EXPECT_EQ(keychain.secret(), std::optional<std::string>("tok"));
}

TEST_F(RefreshTest, AcceptedAnswerUpdatesOnlyWhatChanged) {
    serve_feed();
    sign_in(2);
    keychain.set_secret("tok");
    const fs::path prefs_file = state->prefs_path();

    // Equal values: nothing is written.
    serve_json("/api/launcher/me", R"({"username":"ann","security":2})");
    // With the file removed, any store would bring it back, so its absence afterwards shows that
    // none took place.
    fs::remove(prefs_file);
    refresh_status(*ctx);
    EXPECT_FALSE(fs::exists(prefs_file));

    // A null username keeps the name but a new security level is stored.
    serve_json("/api/launcher/me", R"({"username":null,"security":3})");
    refresh_status(*ctx);
    EXPECT_EQ(prefs_snapshot(*state).signedInAs, std::optional<std::string>("ann"));
    EXPECT_EQ(prefs_snapshot(*state).security, std::optional<std::uint8_t>(3));
    EXPECT_TRUE(fs::exists(prefs_file));

    // A new name, and no security at all, are both taken.
    serve_json("/api/launcher/me", R"({"username":"Ann2"})");
    refresh_status(*ctx);
    EXPECT_EQ(prefs_snapshot(*state).signedInAs, std::optional<std::string>("Ann2"));
    EXPECT_FALSE(prefs_snapshot(*state).security.has_value());
}

TEST_F(RefreshTest, StatusCommandRefreshesOnlyWhenAsked) {
    serve_feed();
    CommandAnswer answer = call("status", json{{"refresh", false}});
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(server.hits("/patches/launcher/launcher.json"), 0u);
    // A new state counts as offline until a refresh succeeds, and a plain status only reports
    // that.
    EXPECT_NE(answer.text.find(R"("online":false)"), std::string::npos);
    answer = call("status", json{{"refresh", true}});
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(server.hits("/patches/launcher/launcher.json"), 1u);
    EXPECT_NE(answer.text.find(R"("online":true)"), std::string::npos);
}

} // namespace
} // namespace vl

namespace vl {
namespace {

// The unnamed namespace is the same one throughout a source file, so the fixture above can be used
// here.
TEST_F(RefreshTest, AFeedWithoutRealmsIsStoredAndOffersNoWork) {
    json feed = test::two_realm_feed(server.origin());
    feed["realms"] = json::array();
    serve_json("/patches/launcher/launcher.json", feed.dump());
    // A valid game folder is set so that the empty work list comes from the missing realms and not
    // from a missing folder.
    set_prefs_directly([&](Prefs& p) { p.gameDir = test::make_game_folder(tmp / "game").string(); });
    CommandAnswer answer = call("status", json{{"refresh", true}});
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_NE(answer.text.find(R"("online":true,"feed":{"realmlist":"logon.veskaroth.test","realms":[],)"),
              std::string::npos)
        << answer.text;
    // With no realm to play on, no patch is wanted, so both lists are present but empty.
    EXPECT_NE(answer.text.find(R"("pending":[],"patches":[],)"), std::string::npos) << answer.text;
}

} // namespace
} // namespace vl
