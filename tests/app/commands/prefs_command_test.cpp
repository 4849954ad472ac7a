/*
 * Sends set_prefs through the command fixture and compares three things: the answer, the
 * preferences in memory and the text of the preferences file. A good call merges the given keys,
 * stores the result and answers with the whole status as JSON; a refused or failed one answers
 * with a code, a bar and a detail, and leaves memory as it was. A changed game folder also drops
 * the cache record, and a changed channel triggers a refresh before the status is answered.
 */
#include "app/commands/prefs_command.hpp"

#include "tests/app/commands/command_fixture.hpp"
#include "tests/support/game_folder.hpp"

namespace vl {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class SetPrefsTest : public test::CommandFixture {
protected:
    // Gives the file's raw text, so that a test sees exactly what was written and not what a
    // reader would make of it.
    std::string prefs_file() const { return test::read_file(state->prefs_path()); }
};

TEST_F(SetPrefsTest, MergesOnlyTheGivenKeys) {
    const Prefs before = prefs_snapshot(*state);
    // The JSON library reads a list of pairs that each begin with a string as an object, and {1,
    // "x"} as an array. The unknown key thus carries an array and must be ignored, not refused.
    CommandAnswer answer =
        call("set_prefs", json{{"prefs", {{"sendCrashes", false}, {"notAKey", {1, "x"}}}}});
    ASSERT_TRUE(answer.ok) << answer.text;
    Prefs expected = before;
    expected.sendCrashes = false;
    EXPECT_EQ(prefs_snapshot(*state), expected);
    EXPECT_EQ(prefs_file(), prefs_text(expected));
    EXPECT_TRUE(answer.text.starts_with(R"({"prefs":{"gameDir":null,)"));
    // These searches go by text, so they also fix the order of the keys in the answer.
    EXPECT_NE(answer.text.find(R"("sendCrashes":false,"cacheClearedFor":null},"game":null,)"),
              std::string::npos);
}

TEST_F(SetPrefsTest, GameFolderChangeClearsTheCacheRecord) {
    auto game = test::make_game_folder(tmp / "game");
    set_prefs_directly([&](Prefs& p) {
        p.gameDir = game.string();
        p.cacheClearedFor = "veskaroth:1";
    });
    // The same folder again keeps the record.
    ASSERT_TRUE(call("set_prefs", json{{"prefs", {{"gameDir", game.string()}}}}).ok);
    EXPECT_EQ(prefs_snapshot(*state).cacheClearedFor, std::optional<std::string>("veskaroth:1"));
    // Another folder clears it, and the status checks the new folder.
    auto other = test::make_game_folder(tmp / "other");
    CommandAnswer answer = call("set_prefs", json{{"prefs", {{"gameDir", other.string()}}}});
    ASSERT_TRUE(answer.ok);
    EXPECT_FALSE(prefs_snapshot(*state).cacheClearedFor.has_value());
    EXPECT_NE(answer.text.find(R"("game":{"path":")" + other.string() + R"(","ok":true)"), std::string::npos);
    // null clears the folder.
    set_prefs_directly([&](Prefs& p) { p.cacheClearedFor = "veskaroth:1"; });
    answer = call("set_prefs", json{{"prefs", {{"gameDir", nullptr}}}});
    ASSERT_TRUE(answer.ok);
    EXPECT_FALSE(prefs_snapshot(*state).gameDir.has_value());
    EXPECT_FALSE(prefs_snapshot(*state).cacheClearedFor.has_value());
    EXPECT_NE(answer.text.find(R"("game":null)"), std::string::npos);
}

TEST_F(SetPrefsTest, WrongTypesChangeNothing) {
    set_prefs_directly([](Prefs& p) { p.accountName = "ann"; });
    const std::string file_before = prefs_file();
    const Prefs before = prefs_snapshot(*state);
    // Each entry fails in its own way: null where a text is needed, a text for a flag, a negative
    // limit, and 256, one more than an 8-bit level can hold. In the last entry sendCrashes is fine
    // but channel is not, and the good key must not be applied alone.
    for (const json& prefs :
         {json{{"realm", nullptr}}, json{{"autoUpdate", "yes"}}, json{{"downloadLimit", -1}},
          json{{"security", 256}}, json{{"sendCrashes", false}, {"channel", 3}}}) {
        CommandAnswer answer = call("set_prefs", json{{"prefs", prefs}});
        EXPECT_FALSE(answer.ok) << prefs.dump();
        EXPECT_TRUE(answer.text.starts_with("other|")) << answer.text;
        EXPECT_EQ(prefs_file(), file_before);
        EXPECT_EQ(prefs_snapshot(*state), before);
    }
}

TEST_F(SetPrefsTest, ANonObjectStoresTheSamePreferencesAgain) {
    const Prefs before = prefs_snapshot(*state);
    for (const json& prefs : {json::array({1, 2}), json(7), json::object(), json(nullptr)}) {
        // With the file gone, its return shows that the store took place although no key changed.
        fs::remove(state->prefs_path());
        CommandAnswer answer = call("set_prefs", json{{"prefs", prefs}});
        ASSERT_TRUE(answer.ok) << prefs.dump() << answer.text;
        EXPECT_EQ(prefs_file(), prefs_text(before));
    }
}

TEST_F(SetPrefsTest, FailedStoreKeepsMemoryAndAnswersWhatCouldNotBeWritten) {
    // A folder where prefs.json should be makes the write fail.
    fs::remove(state->prefs_path());
    // The entry inside keeps the folder from being empty, so a plain remove could not clear it out
    // of the way.
    fs::create_directories(state->prefs_path() / "blocker");
    CommandAnswer answer = call("set_prefs", json{{"prefs", {{"autoLogin", false}}}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "other|cannot write " + state->prefs_path().string() + ": Is a directory");
    // The store comes before the change in memory: had it been the other way round, the launcher
    // would go on with a setting that is lost at the next start.
    EXPECT_TRUE(prefs_snapshot(*state).autoLogin);
}

TEST_F(SetPrefsTest, ChannelChangeRefreshesOnce) {
    serve_json("/patches/launcher/launcher.json", test::two_realm_feed(server.origin()).dump());
    serve_json("/patches/emberlith/test.json",
               R"({"version":"2.0.0","url":"https://x.test/e.zip","size":7,"sha256":"ab"})");
    CommandAnswer answer = call("set_prefs", json{{"prefs", {{"channel", "test"}}}});
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(server.hits("/patches/launcher/launcher.json"), 1u);
    EXPECT_EQ(server.hits("/patches/emberlith/test.json"), 1u);
    // The release of the new channel is already in this answer, so the refresh must be finished
    // before the status text is built.
    EXPECT_NE(answer.text.find(R"("available":{"version":"2.0.0")"), std::string::npos);
    // The stored channel again: no refresh.
    ASSERT_TRUE(call("set_prefs", json{{"prefs", {{"channel", "test"}}}}).ok);
    // The hit count runs on over both calls, so still 1 means that the second call fetched
    // nothing.
    EXPECT_EQ(server.hits("/patches/launcher/launcher.json"), 1u);
}

} // namespace
} // namespace vl
