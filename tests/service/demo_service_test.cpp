// The demo service as the demo runs it: its own process, its content made at the first start, the
// launcher's commands against it through the command driver.

#include "app/platform/settings.hpp"
#include "app/update/updater.hpp"
#include "core/sha256.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/driver_process.hpp"
#include "tests/support/round_trips.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace vl {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using std::chrono_literals::operator""s;

// Fixture that gives a test its own temporary folder, service process and launcher data. SetUp()
// starts the service; a test then talks to it through driver() or calls the updater directly, with
// the origin, CA file and key found in settings. A test that restarts the service must read
// settings again afterwards, because start() replaces it.
class DemoService : public ::testing::Test {
protected:
    void SetUp() override {
        // The package's extractor is a Windows program: it runs through the Wine found on PATH.
        test::write_file(tmp / "bin/wine", "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/wine.log\"\n");
        // The script needs its execute bit to be run from PATH. It only appends its arguments to
        // wine.log beside itself and ends with echo's status, so a call to Wine succeeds without
        // extracting anything.
        fs::permissions(tmp / "bin/wine", fs::perms::owner_all);
        start();
    }

    // `port` 0: any free port.
    void start(int port = 0) {
        // Removing the old file means that a restart cannot read the settings of the run before,
        // which may name another port.
        fs::remove(tmp / "settings.json");
        // make_unique starts the new process before the assignment destroys an old one. A test
        // that restarts therefore resets service first, or two processes would share one folder
        // and perhaps one port.
        service = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{VL_DEMO_SERVICE, "--dir", (tmp / "svc").string(), "--settings",
                                     (tmp / "settings.json").string(), "--game", game.string(),
                                     "--update-from", VL_DEMO_SERVICE, "--port", std::to_string(port)},
            std::map<std::string, std::string>{});
        // This line is the signal that the settings file can be read, so the wait must come before
        // the parse below. The limit is long because a first start also makes the content.
        ASSERT_TRUE(service->line_starting("veskaroth-demo-service: serving", 60s))
            << service->error_output();
        settings = json::parse(test::read_file(tmp / "settings.json"));
    }

    // Starts a launcher whose home and data lie in the temporary folder. The folder with the fake
    // wine comes first in PATH, so it wins over one installed in /usr/bin. The origin and CA file
    // are taken from settings at this moment, so a driver keeps its origin when the service
    // restarts.
    test::DriverProcess driver() {
        fs::create_directories(tmp / "home");
        return test::DriverProcess(
            test::command_driver_path(VL_BINARY_DIR),
            {"--data", (tmp / "data").string(), "--origin", settings["serviceOrigin"], "--ca",
             settings["caFile"], "--memory-keychain"},
            {{"HOME", (tmp / "home").string()}, {"PATH", (tmp / "bin").string() + ":/usr/bin:/bin"}});
    }

    // Declared first on purpose: game is built from it, and members are destroyed in reverse
    // order, so the service's process object goes before the folder it works in.
    test::TempDir tmp;
    fs::path game = tmp / "home/Games/Client";
    std::unique_ptr<test::ChildProcess> service;
    json settings;
};

// Takes the demo game from outdated to current: choose the folder, see what is pending, run play
// without launching, then see that nothing is left.
TEST_F(DemoService, BringsTheDemoGameUpToDateAndNothingIsPendingAfterwards) {
    auto d = driver();
    auto set = d.call(1, "set_prefs", {{"prefs", {{"gameDir", game.string()}}}});
    ASSERT_TRUE(set && set->contains("ok")) << set->dump();
    EXPECT_TRUE((*set)["ok"]["game"]["ok"].get<bool>()) << "the demo game folder passes the check";

    auto before = d.call(2, "status", {{"refresh", true}});
    ASSERT_TRUE(before && before->contains("ok")) << before->dump();
    const json& status = (*before)["ok"];
    EXPECT_TRUE(status["online"].get<bool>());
    std::vector<std::string> kinds;
    for (const auto& item : status["pending"]) kinds.push_back(item["kind"]);
    // The whole list is compared, so order and repeats count: "file" stands twice because two
    // separate files are pending.
    EXPECT_EQ(kinds, (std::vector<std::string>{"patch", "emberlith", "setup", "file", "file", "realmlist"}));
    EXPECT_EQ(status["emberlith"]["available"]["version"], "2.4.0");

    auto run = d.call(3, "play", {{"launch", false}});
    ASSERT_TRUE(run && run->contains("ok")) << run->dump();
    // Asked without a refresh, unlike the first status, so the result has to follow from what play
    // left behind.
    auto after = d.call(4, "status", {{"refresh", false}});
    ASSERT_TRUE(after && after->contains("ok"));
    EXPECT_TRUE((*after)["ok"]["pending"].empty()) << (*after)["ok"]["pending"].dump();
    EXPECT_EQ((*after)["ok"]["emberlith"]["installed"], "2.4.0");
    // "active" means the patch in Data has the manifest's digest.
    std::map<std::string, std::string> states;
    // Keyed by name, so the checks do not depend on the order of the patches. A name that is not
    // listed yields an empty state and fails the comparison.
    for (const auto& p : (*after)["ok"]["patches"]) states[p["name"]] = p["state"];
    EXPECT_EQ(states["patch-Z.MPQ"], "active");
    // The pending list was empty above, so a patch can be missing without counting as work to do.
    EXPECT_EQ(states["patch-W.MPQ"], "missing");
    EXPECT_EQ(d.finish(), 0);
}

// An answer held back until the client acknowledges its headers costs the launcher 40 ms or more:
// at least fifteen of twenty answers on kept-alive connections would wait, 600 ms in all.
TEST_F(DemoService, AnswersWithoutWaitingForAnAcknowledgement) {
    const std::string feed = settings["serviceOrigin"].get<std::string>() + "/patches/launcher/launcher.json";
    // With the 40 ms named above the limit is 10 x 40 = 400 ms. Fifteen delayed answers would take
    // 600 ms and fail, while prompt ones leave room for a slow machine.
    EXPECT_LT(test::time_answers_on_kept_connections(feed, settings["caFile"].get<std::string>(), 20),
              10 * test::kDelayedAck);
}

TEST_F(DemoService, InstallsTheGraphicsPackageThroughWine) {
    auto d = driver();
    // The package is switched off before play runs; otherwise play would install it, as the first
    // test shows, and the explicit command below would prove nothing.
    ASSERT_TRUE(d.call(1, "set_prefs", {{"prefs", {{"gameDir", game.string()}, {"emberlith", false}}}}));
    auto before = d.call(2, "play", {{"launch", false}});
    ASSERT_TRUE(before && before->contains("ok")) << before->dump();
    EXPECT_FALSE(fs::exists(game / "Quennmist.dll")) << "switched off, the package is not installed";

    // The preference is still off here: asking for the package by its own command installs it all
    // the same.
    auto install = d.call(3, "install_emberlith", json::object());
    ASSERT_TRUE(install && install->contains("ok")) << install->dump();
    auto after = d.call(4, "status", {{"refresh", false}});
    EXPECT_EQ((*after)["ok"]["emberlith"]["installed"], "2.4.0");
    EXPECT_TRUE((*after)["ok"]["pending"].empty()) << (*after)["ok"]["pending"].dump();
    EXPECT_TRUE(fs::exists(game / "Quennmist.dll"));
    // The log shows that the extractor was handed to Wine. The fake wine writes no game files, so
    // the library found above was put there by other means than the extractor.
    EXPECT_NE(test::read_file(tmp / "bin/wine.log").find("lamp_extract.exe"), std::string::npos);
    EXPECT_EQ(d.finish(), 0);
}

// One driver signs in three times: without a code, with a wrong one and with the right one. The
// two refusals are told apart by their error text, and neither may block the attempt that follows.
TEST_F(DemoService, SignsInWithTheAuthenticatorCodeAndAnswersTheAccount) {
    auto d = driver();
    auto first = d.call(1, "account_login", {{"username", "guardian"}, {"password", "demo"}});
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["err"], "totpRequired|");
    auto wrong =
        d.call(2, "account_login", {{"username", "guardian"}, {"password", "demo"}, {"code", "000000"}});
    EXPECT_EQ((*wrong)["err"], "totpInvalid|");
    auto in =
        d.call(3, "account_login", {{"username", "guardian"}, {"password", "demo"}, {"code", "123456"}});
    ASSERT_TRUE(in && in->contains("ok")) << in->dump();
    EXPECT_EQ((*in)["ok"]["prefs"]["signedInAs"], "guardian");
    EXPECT_EQ((*in)["ok"]["prefs"]["security"], 1);

    // No credentials are passed: the answer depends on the sign-in kept from call 3.
    auto details = d.call(4, "account_details", {{"locale", "fr"}});
    ASSERT_TRUE(details && details->contains("ok")) << details->dump();
    EXPECT_EQ((*details)["ok"]["vornites"], 4820);
    EXPECT_EQ((*details)["ok"]["realms"]["veskaroth"]["last"]["name"], "Thalindra");

    auto out = d.call(5, "account_logout", json::object());
    ASSERT_TRUE(out && out->contains("ok"));
    EXPECT_TRUE((*out)["ok"]["prefs"]["signedInAs"].is_null());
    EXPECT_EQ(d.finish(), 0);
}

TEST_F(DemoService, ASecondStartServesTheSameContent) {
    // Holds the file's contents, not its path, since start() replaces settings and the file could
    // be rewritten under the same name.
    const std::string ca = test::read_file(settings["caFile"].get<std::string>());
    const auto patch = sha256_file(tmp / "svc/content/patches/patch-Z.MPQ");
    // The old process object must be gone before start() gives the same folder to a new one.
    service.reset();
    start();
    EXPECT_EQ(test::read_file(settings["caFile"].get<std::string>()), ca);
    EXPECT_EQ(sha256_file(tmp / "svc/content/patches/patch-Z.MPQ"), patch);
    EXPECT_TRUE(fs::exists(game / "Wow.exe"));
}

TEST_F(DemoService, OffersTheNextVersionOnTheTestChannelOnly) {
    // The updater is called in the test's own process here, not through the driver, so its options
    // are filled in from the service's settings by hand.
    UpdaterOptions options;
    options.settings.service_origin = settings["serviceOrigin"];
    options.settings.extra_ca_file = settings["caFile"].get<std::string>();
    options.public_key = settings["updatePublicKey"];
    // A dummy file in the temporary folder plays the running launcher, so the update steps have no
    // real program to touch.
    options.executable = tmp / "bin/veskaroth-launcher";
    test::write_file(options.executable, "the running launcher");
    const std::string origin = settings["serviceOrigin"];

    auto stable = check_for_update(origin + "/patches/launcher/update.json", "0.1.40", options);
    ASSERT_TRUE(stable) << stable.error().message_text();
    // Two layers: the outer result says that the check itself worked, the inner optional is empty
    // when there is nothing newer. That is why the test channel below is tested twice before it is
    // dereferenced.
    EXPECT_FALSE(*stable);

    auto test_channel = check_for_update(origin + "/patches/launcher/update-test.json", "0.1.40", options);
    ASSERT_TRUE(test_channel && *test_channel);
    EXPECT_EQ((*test_channel)->version, "0.1.41");
    auto staged = download_update(**test_channel, options, [](std::uint64_t, std::uint64_t) {});
    ASSERT_TRUE(staged) << staged.error().message_text();
    auto verified = verify_update(*staged, **test_channel, options);
    EXPECT_TRUE(verified) << verified.error().message_text();
    // The package is the program given with --update-from.
    EXPECT_EQ(sha256_file(staged->path()), sha256_file(VL_DEMO_SERVICE));

    // Still offered to a launcher that has not taken it; the one that has finds nothing newer.
    auto again = check_for_update(origin + "/patches/launcher/update-test.json", "0.1.40", options);
    ASSERT_TRUE(again && *again);
    auto updated = check_for_update(origin + "/patches/launcher/update-test.json", "0.1.41", options);
    ASSERT_TRUE(updated);
    // The channel offers 0.1.41 and the caller already has 0.1.41: an equal version is not an
    // update, and that is an empty answer, not an error.
    EXPECT_FALSE(*updated);
}

TEST_F(DemoService, ASignInOutlivesARestartAndOnlyItsHashIsKept) {
    auto d = driver();
    auto in = d.call(1, "account_login", {{"username", "demo"}, {"password", "demo"}});
    ASSERT_TRUE(in && in->contains("ok")) << in->dump();
    const std::string sessions = test::read_file(tmp / "svc/sessions.json");
    const json stored = json::parse(sessions);
    // One sign-in gives one entry. This has to be fatal, because begin() of an empty object must
    // not be dereferenced below.
    ASSERT_EQ(stored.size(), 1u) << sessions;
    EXPECT_TRUE(is_sha256_hex(stored.begin().key())) << sessions;
    EXPECT_EQ(stored.begin().value(), "demo");

    // The same origin after the restart, so the launcher asks with the token it kept.
    const std::string origin = settings["serviceOrigin"];
    service.reset();
    start(std::stoi(origin.substr(origin.rfind(':') + 1)));
    ASSERT_EQ(settings["serviceOrigin"], origin);
    auto details = d.call(2, "account_details", {{"locale", "en"}});
    ASSERT_TRUE(details && details->contains("ok")) << details->dump();
    // A launcher without a valid sign-in gets ok with null, not an error, so checking for ok alone
    // would miss a lost session.
    EXPECT_FALSE((*details)["ok"].is_null()) << "signed out by the restart";

    auto out = d.call(3, "account_logout", json::object());
    ASSERT_TRUE(out && out->contains("ok"));
    // Signing out also removes the entry on the service's side, so the token is refused there and
    // not just forgotten by the launcher.
    EXPECT_TRUE(json::parse(test::read_file(tmp / "svc/sessions.json")).empty());
    auto after = d.call(4, "account_details", {{"locale", "en"}});
    ASSERT_TRUE(after && after->contains("ok"));
    EXPECT_TRUE((*after)["ok"].is_null()) << "the token outlives its sign-out";
    EXPECT_EQ(d.finish(), 0);
}

TEST_F(DemoService, TheDemoGameHasMarkedPlacesToReportWithTheirScreenshots) {
    auto d = driver();
    ASSERT_TRUE(d.call(1, "set_prefs", {{"prefs", {{"gameDir", game.string()}}}}));
    auto spots = d.call(2, "spots", json::object());
    ASSERT_TRUE(spots && spots->contains("ok")) << spots->dump();
    const json& list = (*spots)["ok"];
    ASSERT_EQ(list.size(), 4u) << list.dump();
    std::set<int> maps;
    std::set<std::string> weathers;
    int indoors = 0, with_screenshot = 0;
    for (const auto& spot : list) {
        maps.insert(spot["map"].get<int>());
        const std::string weather = spot["weather"];
        // Keeps the first word, so "rain 0.5" would count as "rain". Without a space, find gives
        // npos and the whole text is kept.
        weathers.insert(weather.substr(0, weather.find(' ')));
        indoors += spot["indoors"].get<bool>();
        if (spot["screenshot"].is_string()) {
            ++with_screenshot;
            EXPECT_TRUE(spot["screenshot"].get<std::string>().starts_with("WoWScrnShot_")) << spot.dump();
        }
    }
    // Four places and four different maps: no two places share one. The same holds for the
    // weathers.
    EXPECT_EQ(maps.size(), 4u);
    EXPECT_EQ(weathers.size(), 4u);
    EXPECT_EQ(indoors, 1);
    EXPECT_EQ(with_screenshot, 3);

    // Newest first: the first one with a screenshot is the indoor place.
    const json& hall = list[1];
    ASSERT_TRUE(hall["indoors"].get<bool>()) << list.dump();
    auto shot = d.call(3, "spot_screenshot", {{"saved", hall["saved"]}});
    ASSERT_TRUE(shot && shot->contains("ok")) << shot->dump();
    EXPECT_TRUE((*shot)["ok"].get<std::string>().starts_with("data:image/png;base64,"));
    auto sent = d.call(4, "send_report",
                       {{"number", hall["number"]},
                        {"saved", hall["saved"]},
                        {"message", "The fog hides the far wall."},
                        {"screenshot", true}});
    ASSERT_TRUE(sent && sent->contains("ok")) << sent->dump();
    EXPECT_EQ(d.finish(), 0);
}

} // namespace
} // namespace vl
