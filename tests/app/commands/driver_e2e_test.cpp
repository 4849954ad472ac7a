// The command driver end to end: a child process with pipes, the test HTTPS service and generated
// game folders, answering exactly what the page would receive.

#include <future>

#include <gtest/gtest.h>

#include "core/prefs.hpp"
#include "core/sha256.hpp"
#include "tests/support/driver_process.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using test::write_file;

using test::kInstallId;

// Gives a test its own temporary folder and HTTPS service, so nothing carries over from one test
// to the next. Preferences that a test needs are written first, then start() launches the driver,
// and then the test talks to it through the pipes.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver gets this folder as HOME, so a search there finds what the test made and not
        // the games of whoever runs the tests.
        home = tmp / "home";
        fs::create_directories(home);
    }

    // The path must match the folder start() passes as --data, or the driver would not see these
    // values. The call needs the vl:: prefix because this method hides the free function of the
    // same name. A failed ASSERT_TRUE leaves just this helper; the test itself goes on.
    void write_prefs(const Prefs& prefs) {
        ASSERT_TRUE(vl::write_prefs(prefs, tmp / "data" / "prefs.json").has_value());
    }

    // Runs the driver as a separate process with its data, logs and HOME under tmp and the test
    // service as its origin; --ca names the certificate file of that service.
    std::unique_ptr<test::DriverProcess> start() {
        return std::make_unique<test::DriverProcess>(
            test::command_driver_path(VL_BINARY_DIR),
            std::vector<std::string>{"--data", (tmp / "data").string(), "--logs", (tmp / "logs").string(),
                                     "--origin", server.origin(), "--ca", server.ca_file().string(),
                                     "--memory-keychain"},
            std::map<std::string, std::string>{{"HOME", home.string()}});
    }

    test::TempDir tmp;
    test::HttpsServer server;
    fs::path home;
};

// Compares the answer as raw text rather than parsed JSON, so the order of keys, the null fields
// and the digits of large numbers are all pinned. A field added to the record, or moved within it,
// has to be changed here too.
TEST_F(DriverTest, StatusWithRefreshGivesTheFullRecord) {
    const std::string origin = server.origin();
    server.serve_status("/patches/launcher/launcher.json", 200, R"({
        "realmlist": "logon.veskaroth.test",
        "realms": [
            {"id": "veskaroth", "name": "Veskaroth", "patches": ["patch-Y.MPQ", "patch-Z.MPQ"], "image": "v.webp"},
            {"id": "glaswynde", "name": "Glaswynde", "patches": ["patch-W.MPQ"], "image": "g.webp"}
        ],
        "patchesUrl": ")" + origin + R"(/patches/",
        "emberlith": {"stable": ")" + origin + R"(/patches/emberlith/latest.json"}
    })",
                        "application/json");
    // The hashes decide the states further down: patch-W.MPQ has the hash of "w", which is what
    // the folder holds, while patch-Z.MPQ has that of "new" and the folder holds "old". The sizes
    // test number width: 4294967296 is 2^32, one more than 32 bits hold, and 18446744073709551615
    // is 2^64 - 1, which a double would round up.
    server.serve_status("/patches/manifest.json", 200,
                        R"({"patch-W.MPQ":{"version":"1","size":1,"sha256":")" + sha256_hex("w") +
                            R"("},)"
                            R"("patch-Y.MPQ":{"version":"3","size":4294967296,"sha256":")" +
                            sha256_hex("y") +
                            R"("},)"
                            R"("patch-Z.MPQ":{"version":"2","size":18446744073709551615,"sha256":")" +
                            sha256_hex("new") + R"("}})",
                        "application/json");
    server.serve_status("/patches/emberlith/latest.json", 200,
                        R"({"version":"1.2.3","url":")" + origin + R"(/e.zip","size":9,"sha256":"ab"})",
                        "application/json");

    auto game = test::make_game_folder(tmp / "game");
    write_file(game / "Data" / "patch-Z.MPQ", "old"); // outdated; patch-Y.MPQ is missing
    write_file(game / "Data" / "patch-W.MPQ", "w");   // another realm's patch, current
    // No realm is stored, yet the expected record names veskaroth. So patch-W.MPQ, which belongs
    // to Glaswynde, has to go aside, while patch-Y.MPQ and patch-Z.MPQ have to be fetched.
    Prefs prefs;
    prefs.gameDir = game.string();
    prefs.installId = kInstallId;
    write_prefs(prefs);

    auto driver = start();
    auto answer = driver->call(1, "status", json{{"refresh", true}});
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(driver->finish(), 0);
    // The pending list has a fixed order: the patch to move aside, the patches to download, the
    // package, its setup and the realmlist. The outdated patch-Z.MPQ has "from":null just as the
    // missing patch-Y.MPQ does, and steps that download nothing have size 0.
    const std::string expected =
        R"({"id":1,"ok":{"prefs":{"gameDir":")" + game.string() +
        R"(","realm":"veskaroth","channel":"stable","language":null,"afterPlay":"minimize","emberlith":true,)"
        R"("pendingPreset":null,"downloadLimit":0,"autoUpdate":true,"accountName":null,"installId":")" +
        kInstallId +
        R"(","signedInAs":null,"autoLogin":true,"security":null,"startWith":null,"sendCrashes":true,)"
        R"("cacheClearedFor":null},)"
        R"("game":{"path":")" +
        game.string() +
        R"(","ok":true,"locale":"enUS","problem":null},"online":true,)"
        R"("feed":{"realmlist":"logon.veskaroth.test","realms":[)"
        R"({"id":"veskaroth","name":"Veskaroth","tagline":{},"patches":["patch-Y.MPQ","patch-Z.MPQ"],)"
        R"("image":"v.webp","accent":"","hidden":false,"minSecurity":0,"managePatches":true,"badge":null,)"
        R"("backgrounds":[],"cacheStamp":""},)"
        R"({"id":"glaswynde","name":"Glaswynde","tagline":{},"patches":["patch-W.MPQ"],)"
        R"("image":"g.webp","accent":"","hidden":false,"minSecurity":0,"managePatches":true,"badge":null,)"
        R"("backgrounds":[],"cacheStamp":""}],)"
        R"("patchesUrl":")" +
        origin + R"(/patches/","emberlith":{"stable":")" + origin +
        R"(/patches/emberlith/latest.json"},"news":[],"files":[],"notice":null},)"
        R"("emberlith":{"installed":null,"available":{"version":"1.2.3","date":"","url":")" +
        origin +
        R"(/e.zip","size":9,"sha256":"ab","notes":"","source":"","credits":""},"enabled":false,"held":false},)"
        R"("pending":[{"kind":"patchAside","name":"patch-W.MPQ","size":0,"from":null,"to":null},)"
        R"({"kind":"patch","name":"patch-Y.MPQ","size":4294967296,"from":null,"to":"3"},)"
        R"({"kind":"patch","name":"patch-Z.MPQ","size":18446744073709551615,"from":null,"to":"2"},)"
        R"({"kind":"emberlith","name":"Emberlith","size":9,"from":null,"to":"1.2.3"},)"
        R"({"kind":"setup","name":"Emberlith","size":0,"from":null,"to":null},)"
        R"({"kind":"realmlist","name":"Veskaroth","size":0,"from":null,"to":null}],)"
        R"("patches":[{"name":"patch-W.MPQ","realms":["Glaswynde"],"state":"active","version":"1","size":1},)"
        R"({"name":"patch-Y.MPQ","realms":["Veskaroth"],"state":"missing","version":"3","size":4294967296},)"
        R"({"name":"patch-Z.MPQ","realms":["Veskaroth"],"state":"outdated","version":"2",)"
        R"("size":18446744073709551615}],)"
        R"("running":false,"launcherVersion":"0.1.40","platform":"linux"}})";
    ASSERT_EQ(driver->raw_lines().size(), 1u);
    EXPECT_EQ(driver->raw_lines()[0], expected);
}

// The record "veskaroth:7" was made for the first folder, so it must not survive a move to the
// second. Both the answer and the file on disk are checked.
TEST_F(DriverTest, SetPrefsWithAnotherGameFolderClearsTheCacheRecord) {
    auto first = test::make_game_folder(tmp / "first");
    auto second = test::make_game_folder(tmp / "second");
    Prefs prefs;
    prefs.gameDir = first.string();
    prefs.cacheClearedFor = "veskaroth:7";
    prefs.installId = kInstallId;
    write_prefs(prefs);

    auto driver = start();
    auto answer = driver->call(1, "set_prefs", json{{"prefs", {{"gameDir", second.string()}}}});
    ASSERT_TRUE(answer.has_value());
    // Stops here on an error answer, because indexing a missing key would quietly add a null and
    // hide the driver's text.
    ASSERT_TRUE(answer->contains("ok")) << answer->dump();
    EXPECT_EQ((*answer)["ok"]["prefs"]["gameDir"], second.string());
    EXPECT_TRUE((*answer)["ok"]["prefs"]["cacheClearedFor"].is_null());
    EXPECT_EQ((*answer)["ok"]["game"]["path"], second.string());
    // The stored file is read after the driver has ended, so no write can still be under way.
    ASSERT_EQ(driver->finish(), 0);
    auto stored = read_prefs(test::read_file(tmp / "data" / "prefs.json"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->gameDir, std::optional<std::string>(second.string()));
    EXPECT_FALSE(stored->cacheClearedFor.has_value());
}

// Pins what is found and in which order: the stored folder first, then Desktop before Documents,
// then the .cxoffice bottle, then the .wine prefix. Documents is created before Desktop, so the
// order of creation cannot produce this result.
TEST_F(DriverTest, FindGamesSearchesTheFakeHomeInOrder) {
    auto picked = test::make_game_folder(tmp / "picked");
    auto documents = test::make_game_folder(home / "Documents/WoW");
    auto desktop = test::make_game_folder(home / "Desktop/Games/WoW");
    auto bottle = test::make_game_folder(home / ".cxoffice/Games/drive_c/WoW");
    auto prefix = test::make_game_folder(home / ".wine/drive_c/users/me/Desktop/WoW");
    test::make_game_folder(home / ".wine/drive_c/windows/WoW"); // a skipped name is not entered
    Prefs prefs;
    prefs.gameDir = picked.string();
    prefs.installId = kInstallId;
    write_prefs(prefs);

    auto driver = start();
    auto answer = driver->call(1, "find_games", json::object());
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(driver->finish(), 0);
    std::vector<std::string> paths;
    for (const auto& check : (*answer)["ok"]) {
        paths.push_back(check["path"]);
        EXPECT_TRUE(check["ok"].get<bool>());
    }
    EXPECT_EQ(paths, (std::vector<std::string>{picked.string(), desktop.string(), documents.string(),
                                               bottle.string(), prefix.string()}));
}

// The four requests are sent without waiting, so the answers are matched by id and may come in a
// different order.
TEST_F(DriverTest, ArgumentErrorsAndUnknownNamesAnswerTheExactText) {
    auto driver = start();
    driver->send(1, "status", json::object());
    driver->send(2, "statu", json{{"refresh", true}});
    driver->send(3, "send_report",
                 json{{"number", 1.5}, {"saved", "s"}, {"message", "m"}, {"screenshot", true}});
    driver->send(4, "check_game", json{{"path", true}});
    ASSERT_EQ(driver->finish(), 0);
    std::map<long, std::string> errors;
    for (const auto& line : driver->lines()) errors[line["id"].get<long>()] = line["err"].get<std::string>();
    EXPECT_EQ(errors[1],
              "invalid args `refresh` for command `status`: command status missing required key refresh");
    EXPECT_EQ(errors[2], "Command statu not found");
    EXPECT_EQ(
        errors[3],
        "invalid args `number` for command `send_report`: invalid type: floating point `1.5`, expected u32");
    EXPECT_EQ(
        errors[4],
        "invalid args `path` for command `check_game`: invalid type: boolean `true`, expected a string");
    // Looking up a missing id adds an empty text, which fails its own comparison above; this count
    // therefore catches answers under ids that were not sent.
    EXPECT_EQ(errors.size(), 4u);
}

// Holds one request open inside the service's handler, so the status call cannot end, and shows
// that a second call is answered meanwhile.
TEST_F(DriverTest, ALaterCallOvertakesARunningTask) {
    std::promise<void> release;
    // A shared future can be copied into the handler and waited on for more than one request; a
    // plain future can only be moved.
    std::shared_future<void> released = release.get_future().share();
    // Let the held request go however the test ends, so the service can stop.
    struct Releaser {
        std::promise<void>& promise;
        // A promise takes a value once and throws on a second try, so this flag lets both the test
        // and the destructor make the call.
        bool done = false;
        void operator()() {
            if (!done) {
                done = true;
                promise.set_value();
            }
        }
        ~Releaser() { (*this)(); }
    } releaser{release};
    server.get("/patches/launcher/launcher.json",
               [released](const test::LoggedRequest&, test::Response& res) {
                   released.wait();
                   res.status = 404;
               });
    auto driver = start();
    driver->send(1, "status", json{{"refresh", true}});
    auto second = driver->call(2, "check_game", json{{"path", (tmp / "none").string()}});
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(driver->lines().size(), 1u); // the status is still waiting for the service
    releaser();
    auto first = driver->answer(1);
    ASSERT_TRUE(first.has_value());
    // The 404 makes the status offline but not an error: the answer still has "ok".
    EXPECT_FALSE((*first)["ok"]["online"].get<bool>());
    EXPECT_EQ(driver->finish(), 0);
}

} // namespace
} // namespace vl
