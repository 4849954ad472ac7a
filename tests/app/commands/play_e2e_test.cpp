// The update-and-launch routine end to end: the command driver as a child process, the test HTTPS
// service, a generated game folder inside a Wine prefix and a fake Wine that records how it ran.

#include "core/pe.hpp"
#include "core/prefs.hpp"
#include "core/sha256.hpp"
#include "tests/support/driver_process.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/package_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <future>
#include <thread>

namespace vl {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using std::chrono_literals::operator""h;
using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;

using test::kInstallId;

// Drives the command driver as a player's launcher would: a test lays out a game folder, stores
// preferences and sets the server's answers, then starts the driver, sends numbered commands and
// checks answers, event lines, log and files. SetUp supplies a default feed and a fake wine, found
// through PATH, that leaves its arguments in a record file. The preferences are written before
// start(), and the data and log folders stay in tmp, so a second driver in one test carries on
// from the first. Tests that loop over cases must clear what the previous case left there.
class PlayE2E : public ::testing::Test {
protected:
    // Sets the world a test starts from: two realms with one patch each, no managed files, an
    // empty patch manifest and no published package. A test calls the serve helpers again for the
    // paths it wants changed and relies on the later answer taking over.
    void SetUp() override {
        fs::create_directories(home);
        // The fake Wine records its arguments, prefix and working folder, then ends.
        write_file(tmp / "bin/wine",
                   "#!/bin/sh\n"
                   "out='" +
                       record.string() +
                       "'\n"
                       "{ printf 'arg=%s\\n' \"$@\"; printf 'prefix=%s\\n' \"$WINEPREFIX\";\n"
                       "  printf 'cwd=%s\\n' \"$(pwd)\"; } > \"$out.tmp\"\n"
                       "mv \"$out.tmp\" \"$out\"\n");
        // PATH lookup passes over a file without the execute bit, so the script would not be found
        // as wine without this.
        fs::permissions(tmp / "bin/wine", fs::perms::owner_all);
        serve_feed(R"([{"id": "veskaroth", "name": "Veskaroth", "patches": ["patch-Z.MPQ"], "image": "v.webp",
                        "cacheStamp": "3"},
                       {"id": "glaswynde", "name": "Glaswynde", "patches": ["patch-W.MPQ"], "image": "g.webp"}])",
                   "[]");
        server.serve_status("/patches/manifest.json", 200, "{}", "application/json");
        server.serve_status("/patches/emberlith/latest.json", 404, "none");
    }

    // Both arguments are spliced in as they are, so each must be the text of a JSON array. The
    // addresses come from server.url, which keeps the driver's downloads on the test server.
    std::string feed_text(const std::string& realms, const std::string& files) {
        return R"({"realmlist": "logon.veskaroth.test", "realms": )" + realms + R"(, "patchesUrl": ")" +
               server.url("/patches/") + R"(", "emberlith": {"stable": ")" +
               server.url("/patches/emberlith/latest.json") + R"("}, "files": )" + files + "}";
    }

    // Replaces the feed as a whole: a test that only wants other files still has to pass the
    // realms again.
    void serve_feed(const std::string& realms, const std::string& files) {
        server.serve_status("/patches/launcher/launcher.json", 200, feed_text(realms, files),
                            "application/json");
    }

    // Size and digest are computed from the bytes served, so a complete download passes its
    // checks. The key serves both as the manifest's name and as the end of the URL. The manifest
    // is replaced as a whole, so a patch left out of the map is no longer listed.
    void serve_manifest(const std::map<std::string, std::string>& patches) {
        json manifest = json::object();
        for (const auto& [name, bytes] : patches) {
            manifest[name] = {{"version", "2"}, {"size", bytes.size()}, {"sha256", sha256_hex(bytes)}};
            server.serve_file("/patches/" + name, bytes);
        }
        server.serve_status("/patches/manifest.json", 200, manifest.dump(), "application/json");
    }

    // With no game given, gameDir stays unset, as for a player who has not chosen a folder. The
    // other preferences keep their defaults, and tests change them before writing.
    Prefs prefs_for(const std::optional<fs::path>& game) {
        Prefs prefs;
        if (game) prefs.gameDir = game->string();
        prefs.installId = kInstallId;
        return prefs;
    }

    // The vl:: prefix is needed because this member hides the free function of the same name. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void write_prefs(const Prefs& prefs) {
        ASSERT_TRUE(vl::write_prefs(prefs, tmp / "data/prefs.json").has_value());
    }
    // Reads the file rather than any state of the driver, so it shows what has really been stored.
    // ASSERT cannot be used in a function that returns a value; a file that cannot be read is
    // therefore reported and default preferences are returned.
    Prefs stored_prefs() {
        auto p = read_prefs(read_file(tmp / "data/prefs.json"));
        EXPECT_TRUE(p.has_value());
        return p.value_or(Prefs{});
    }

    // tmp/bin comes first on PATH so that the fake wine wins over an installed one; the system
    // folders follow because the fake's script calls mv. HOME points into tmp, which keeps the
    // player's real home out of the run.
    std::unique_ptr<test::DriverProcess> start() {
        return std::make_unique<test::DriverProcess>(
            test::command_driver_path(VL_BINARY_DIR),
            std::vector<std::string>{"--data", (tmp / "data").string(), "--logs", (tmp / "logs").string(),
                                     "--origin", server.origin(), "--ca", server.ca_file().string(),
                                     "--memory-keychain"},
            std::map<std::string, std::string>{{"HOME", home.string()},
                                               {"PATH", (tmp / "bin").string() + ":/usr/bin:/bin"}});
    }

    // The log's messages, without their time stamps.
    std::vector<std::string> log_lines() {
        // A line is cut after its first blank, so "STAMP step patch a" becomes "step patch a". A
        // line without a blank stays whole, as npos + 1 wraps to 0. The loop counts on a line feed
        // after the last line as well. With no log file the list is empty.
        std::vector<std::string> out;
        if (!fs::exists(tmp / "logs/launcher.log")) return out;
        const std::string text = read_file(tmp / "logs/launcher.log");
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            out.push_back(line.substr(line.find(' ') + 1));
            start = end + 1;
        }
        return out;
    }

    // The fake Wine's record, once it has written it.
    std::string wine_record() {
        // The answer to play can arrive before the started script has written anything, hence the
        // wait. The script writes to a temporary name and renames it, so a record that exists is
        // complete. After 20 seconds the result is an empty string, which fails the caller's
        // comparison instead of hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        return fs::exists(record) ? read_file(record) : "";
    }

    // The event lines read so far, as their raw text.
    static std::vector<std::string> events_of(const test::DriverProcess& driver) {
        // Answers begin with "id" and events with "event", so the start of the raw line tells them
        // apart. The list covers everything since the driver started, not just the last command.
        std::vector<std::string> out;
        for (const auto& line : driver.raw_lines()) {
            if (line.rfind("{\"event\"", 0) == 0) out.push_back(line);
        }
        return out;
    }

    // Builds the exact text of a progress event, key order included, since tests compare raw
    // lines. index is the number of items already finished: the second of four items has index 1
    // and count 4. speed is fixed at 0, so only events that report no speed can match. The name is
    // not escaped and must need no escaping.
    static std::string progress(const std::string& step, const std::string& name, std::uint64_t done,
                                std::uint64_t total, std::size_t index, std::size_t count) {
        return R"({"event":"progress","payload":{"step":")" + step + R"(","name":")" + name + R"(","done":)" +
               std::to_string(done) + R"(,"total":)" + std::to_string(total) + R"(,"speed":0,"index":)" +
               std::to_string(index) + R"(,"count":)" + std::to_string(count) + "}}";
    }

    // Publishes a release of the graphics package as the channel's latest, with its own presets
    // document when one is given; its archive's size.
    std::uint64_t publish_package(const std::string& version, const PeVersion& pe,
                                  const std::optional<std::string>& presets = std::nullopt) {
        // pe goes into the package's files while version is only the channel's text, so the two
        // can be spelled differently: a release published as "1.0" with {1, 0, 0, 0} is later
        // reported as installed version "1.0.0". The presets text replaces an entry the package
        // already has; it does not add one.
        std::vector<synth::ZipEntry> entries = test::package_entries(pe);
        if (presets)
            for (auto& entry : entries)
                if (entry.name == "Emberlith/settings/presets.json") entry.contents = *presets;
        const std::string zip = synth::build_zip(entries);
        server.serve_file("/patches/emberlith/" + version + ".zip", zip);
        // Only the channel document is replaced. Archives of earlier versions stay on the server
        // under their own names. Size and digest are those of the archive just built, so that it
        // passes its checks.
        server.serve_status("/patches/emberlith/latest.json", 200,
                            json{{"version", version},
                                 {"url", server.url("/patches/emberlith/" + version + ".zip")},
                                 {"size", zip.size()},
                                 {"sha256", sha256_hex(zip)}}
                                .dump(),
                            "application/json");
        return zip.size();
    }

    // tmp must be declared before home and record, because members are initialised in this order
    // and both are built from it.
    test::TempDir tmp;
    test::HttpsServer server;
    fs::path home = tmp / "home";
    fs::path record = tmp / "wine-record";
};

// Takes one place at a time and asks only that the driver answers: whether a play succeeds there
// is left open. A call that returns nothing is the failure looked for, and it ends the test.
TEST_F(PlayE2E, AFifoInTheGameFolderHoldsNoCommand) {
    // Each of these is read (or written) by status or play: as a FIFO without a writer, an open or a
    // read that waits would hold the service-data lock, or the run, for ever.
    const std::string patch(3000, 'Z');
    serve_manifest({{"patch-Z.MPQ", patch}});
    const char* places[] = {"Data/enUS/realmlist.wtf",
                            "WTF/Config.wtf",
                            "Quennmist.ini",
                            "Veskaroth/hold.txt",
                            "Veskaroth/emberlith.txt",
                            "Data/patch-Z.MPQ",
                            "Veskaroth/download/patch-Z.part"};
    // The counter gives each place its own folder, tmp/1, tmp/2 and so on, so a FIFO from an
    // earlier round cannot disturb a later one.
    int n = 0;
    for (const char* place : places) {
        const fs::path game = test::make_game_folder(tmp / std::to_string(++n) / "prefix/drive_c/Game");
        // The graphics package counts as installed, so its version marker is read too.
        write_file(game / "Quennmist.dll", "renderer");
        write_file(game / "version.dll", "proxy");
        write_file(game / "Quennmist.ini", "[Quennmist]\r\nEnable=1\r\n");
        fs::create_directories((game / place).parent_path());
        // mkfifo fails on a name that is taken, so a file from the generated folder or from the
        // lines above must go first. Removing a name that does not exist is no error.
        fs::remove(game / place);
        ASSERT_EQ(::mkfifo((game / place).c_str(), 0600), 0) << place;
        write_prefs(prefs_for(game));

        auto driver = start();
        ASSERT_TRUE(driver->call(1, "status", json{{"refresh", true}}).has_value()) << place;
        const auto first = driver->call(2, "play", json{{"launch", false}});
        ASSERT_TRUE(first.has_value()) << place;
        const auto second = driver->call(3, "play", json{{"launch", false}});
        ASSERT_TRUE(second.has_value()) << place;
        // "busy|" would mean that the first play was answered but its run still counts as active.
        // Another error is accepted here; value() gives an empty string when the answer holds no
        // error.
        EXPECT_NE(second->value("err", ""), "busy|") << place;
        ASSERT_TRUE(driver->call(4, "status", json{{"refresh", false}}).has_value()) << place;
        EXPECT_EQ(driver->finish(), 0) << place;
    }
}

// Four items are pending, in this order: the other realm's patch is set aside, the realm's own
// patch and one managed file are downloaded, and the realm list is written. No realm is set in the
// preferences, and the run is expected to settle on veskaroth.
TEST_F(PlayE2E, PlayUpdatesTheClientAndStartsTheGameThroughWine) {
    const std::string patch(3000, 'Z');
    const std::string toc = "## Title: Vk\n";
    serve_manifest({{"patch-Z.MPQ", patch}, {"patch-W.MPQ", "w"}});
    server.serve_file("/files/vk", toc);
    serve_feed(R"([{"id": "veskaroth", "name": "Veskaroth", "patches": ["patch-Z.MPQ"], "image": "v.webp",
                    "cacheStamp": "3"},
                   {"id": "glaswynde", "name": "Glaswynde", "patches": ["patch-W.MPQ"], "image": "g.webp"}])",
               R"([{"path": "Interface/AddOns/Vk/Vk.toc", "url": ")" + server.url("/files/vk") +
                   R"(", "sha256": ")" + sha256_hex(toc) + R"(", "size": )" + std::to_string(toc.size()) +
                   R"(, "version": "1"}])");
    // The place under prefix/drive_c matters: the folder that holds drive_c is what the fake wine
    // is expected to receive as WINEPREFIX.
    const fs::path game = test::make_game_folder(tmp / "prefix/drive_c/Game");
    write_file(game / "Data/patch-W.MPQ", "w"); // the other realm's patch: set aside
    write_file(game / "Cache/WDB/old.wdb", "stale");
    const std::string wow_before = read_file(game / "Wow.exe");
    Prefs prefs = prefs_for(game);
    prefs.accountName = "player";
    write_prefs(prefs);

    auto driver = start();
    const auto answer = driver->call(1, "play", json{{"launch", true}});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->dump(), R"({"id":1,"ok":null})");
    // The answer has to be the last line, after all events, so a client that has the answer has
    // nothing more to wait for from this run.
    EXPECT_EQ(driver->raw_lines().back(), R"({"id":1,"ok":null})");
    const std::string toc_name = "Interface/AddOns/Vk/Vk.toc";
    // Downloads report at their start and at their full size, the other items once. The patch is
    // item 1 of 4 and goes from 0 to 3000; the managed file is item 2 and goes from 0 to its 13
    // bytes. "done" and "launch" carry index 4, as all four items are finished by then.
    EXPECT_EQ(events_of(*driver), (std::vector<std::string>{
                                      progress("patchAside", "patch-W.MPQ", 0, 0, 0, 4),
                                      progress("patch", "patch-Z.MPQ", 0, 3000, 1, 4),
                                      progress("patch", "patch-Z.MPQ", 3000, 3000, 1, 4),
                                      progress("file", toc_name, 0, toc.size(), 2, 4),
                                      progress("file", toc_name, toc.size(), toc.size(), 2, 4),
                                      progress("realmlist", "Veskaroth", 0, 0, 3, 4),
                                      progress("done", "", 1, 1, 4, 4),
                                      progress("launch", "", 0, 0, 4, 4),
                                      R"({"event":"game","payload":true})",
                                  }));

    // The game ran through the prefix's Wine, with its arguments, prefix and working folder.
    EXPECT_EQ(wine_record(), "arg=" + (game / "Wow.exe").string() + "\nprefix=" + (tmp / "prefix").string() +
                                 "\ncwd=" + game.string() + "\n");
    // The client was brought up to date.
    EXPECT_EQ(read_file(game / "Data/patch-Z.MPQ"), patch);
    // The other realm's patch is moved, not deleted, so its bytes must turn up in the folder for
    // set-aside patches.
    EXPECT_EQ(read_file(game / "Veskaroth/patches/patch-W.MPQ"), "w");
    EXPECT_FALSE(fs::exists(game / "Data/patch-W.MPQ"));
    EXPECT_EQ(read_file(game / toc_name), toc);
    EXPECT_EQ(read_file(game / "Data/enUS/realmlist.wtf"), "set realmlist logon.veskaroth.test\r\n");
    EXPECT_EQ(read_file(game / "WTF/Config.wtf"),
              "SET realmName \"Veskaroth\"\r\nSET accountName \"player\"\r\n");
    // The feed gives the realm the cache stamp 3 and the preferences have none recorded, so the
    // cache is removed and "veskaroth:3" stored. The stored value joins realm and stamp, so that
    // one realm's stamp does not count for another.
    EXPECT_FALSE(fs::exists(game / "Cache"));
    EXPECT_EQ(stored_prefs().cacheClearedFor, std::optional<std::string>("veskaroth:3"));
    // Large address aware: only the two bytes of the Characteristics word were written.
    const std::string wow_after = read_file(game / "Wow.exe");
    ASSERT_EQ(wow_after.size(), wow_before.size());
    // pe_characteristics gives the word's value and its offset in the file. The flag must be clear
    // beforehand, or the test would show nothing. The bytes before the offset and those from
    // offset + 2 on are then compared separately, which leaves just the two bytes of the word free
    // to change.
    const auto word = pe_characteristics(wow_before);
    ASSERT_TRUE(word.has_value());
    EXPECT_EQ(word->value & kLargeAddressAware, 0);
    EXPECT_EQ(pe_characteristics(wow_after)->value, word->value | kLargeAddressAware);
    EXPECT_EQ(wow_after.substr(0, word->offset), wow_before.substr(0, word->offset));
    EXPECT_EQ(wow_after.substr(word->offset + 2), wow_before.substr(word->offset + 2));
    EXPECT_EQ(log_lines(),
              (std::vector<std::string>{"step patchAside patch-W.MPQ", "step patch patch-Z.MPQ",
                                        "step file " + toc_name, "step realmlist Veskaroth",
                                        "Wow.exe made large address aware (4 GB)", "game started"}));

    // The game now runs: pending work refuses a launch and is skipped silently without one.
    fs::remove(game / "Data/enUS/realmlist.wtf");
    // Each of the next two calls may add its answer line and nothing else, hence the + 2 below. An
    // event from either would make the count larger.
    const std::size_t lines_before = driver->raw_lines().size();
    EXPECT_EQ(driver->call(2, "play", json{{"launch", true}}),
              json::parse(R"({"id":2,"err":"gameRunning|"})"));
    EXPECT_EQ(driver->call(3, "play", json{{"launch", false}}), json::parse(R"({"id":3,"ok":null})"));
    EXPECT_EQ(driver->raw_lines().size(), lines_before + 2) << "no event";
    // The second call answered ok although work was pending. The file that is still missing shows
    // that the work was left undone, not carried out quietly.
    EXPECT_FALSE(fs::exists(game / "Data/enUS/realmlist.wtf"));
    ASSERT_EQ(driver->finish(), 0);
}

// One run is taken through its whole life: begun, met by two other commands, paused and taken up
// again. The order counts, as the later checks use the partial file that the pause leaves behind.
TEST_F(PlayE2E, BusyPauseAndResume) {
    const std::string patch(10000, 'P');
    serve_manifest({{"patch-Z.MPQ", patch}});
    // 10000 bytes in pieces of 1000 with 200 ms between them take about two seconds, which leaves
    // time to send the other commands while the download is still going on.
    server.serve_slowly("/patches/patch-Z.MPQ", patch, 1000, 200ms);
    const fs::path game = test::make_game_folder(tmp / "prefix/drive_c/Game");
    Prefs prefs = prefs_for(game);
    // Switched off at first so that the value true, read back below, can only come from
    // install_emberlith.
    prefs.emberlith = false;
    write_prefs(prefs);

    auto driver = start();
    driver->send(1, "play", json{{"launch", false}});
    // Wait until the patch item has begun.
    bool began = false;
    // The other commands must meet a run that is already downloading, so the test reads lines
    // until the patch step shows up. The ASSERT ends the loop if no line comes.
    while (!began) {
        const auto line = driver->next();
        ASSERT_TRUE(line.has_value());
        began = line->value("event", "") == "progress" && (*line)["payload"]["step"] == "patch";
    }
    EXPECT_EQ(driver->call(2, "play", json{{"launch", true}}), json::parse(R"({"id":2,"err":"busy|"})"));
    // install_emberlith stores its preference before it meets the busy run.
    EXPECT_EQ(driver->call(3, "install_emberlith", json::object()), json::parse(R"({"id":3,"err":"busy|"})"));
    EXPECT_TRUE(stored_prefs().emberlith);
    EXPECT_EQ(driver->call(4, "pause", json::object()), json::parse(R"({"id":4,"ok":null})"));
    // The run's answer comes after those of commands 2 to 4, so it is fetched by its id and not as
    // the next line.
    EXPECT_EQ(driver->answer(1), json::parse(R"({"id":1,"err":"paused|"})"));
    // A pause is an answer with an error code but not a failure, so it must leave no "play failed"
    // line, unlike the refusals tested further down.
    for (const auto& line : log_lines()) EXPECT_EQ(line.find("play failed"), std::string::npos) << line;
    const fs::path part = game / "Veskaroth/download/patch-Z.part";
    ASSERT_TRUE(fs::exists(part));
    // The size is noted because the next run has to ask for exactly the rest. It must lie strictly
    // between nothing and the whole patch, or there would be nothing to resume.
    const auto kept = fs::file_size(part);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, patch.size());
    EXPECT_FALSE(fs::exists(game / "Data/patch-Z.MPQ"));

    // The next run clears the pause and resumes the part.
    server.serve_file("/patches/patch-Z.MPQ", patch);
    EXPECT_EQ(driver->call(5, "play", json{{"launch", false}}), json::parse(R"({"id":5,"ok":null})"));
    EXPECT_EQ(read_file(game / "Data/patch-Z.MPQ"), patch);
    const auto requests = server.requests();
    // The first run requested the same path, so the loop keeps the value of the last request. With
    // 3000 bytes kept it must read "bytes=3000-", that is, from the first missing byte to the end.
    std::string last_range;
    for (const auto& r : requests) {
        if (r.path == "/patches/patch-Z.MPQ") last_range = r.header("Range");
    }
    EXPECT_EQ(last_range, "bytes=" + std::to_string(kept) + "-");
    ASSERT_EQ(driver->finish(), 0);
}

// Measures the time from sending the pause to the answer of the paused run, in two situations
// where the download would otherwise sit waiting for far longer than a second.
TEST_F(PlayE2E, PauseIsAnsweredWithinASecondWhateverTheConnectionDoes) {
    struct Case {
        const char* name;
        std::uint64_t limit; // the player's download limit, bytes per second
        bool silent;         // the server goes quiet after the first 1000 bytes
    };
    // Left alone, the silent server would send its second piece after an hour, and 40000 bytes at
    // 1000 bytes per second would take about 40 seconds. An answer within a second therefore has
    // to come from breaking off the wait.
    const Case cases[] = {{"silent server", 0, true}, {"1,000 B/s limit", 1000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own game folder. With a shared one, the partial file of the first case
        // would satisfy the wait below before the second download had begun.
        test::TempDir dir;
        const std::string patch(40000, 'S');
        // This also puts the patch back to being served at once, which the second case needs after
        // the first has slowed it down.
        serve_manifest({{"patch-Z.MPQ", patch}});
        if (c.silent) server.serve_slowly("/patches/patch-Z.MPQ", patch, 1000, 1h);
        const fs::path game = test::make_game_folder(dir / "prefix/drive_c/Game");
        Prefs prefs = prefs_for(game);
        prefs.emberlith = false;
        prefs.downloadLimit = c.limit;
        write_prefs(prefs);

        auto driver = start();
        driver->send(1, "play", json{{"launch", false}});
        // The first bytes are on disk: the download now waits on the server or on its limit.
        const fs::path part = game / "Veskaroth/download/patch-Z.part";
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        std::error_code ec;
        // file_size gives its largest value and sets ec while the file does not exist, so a test
        // for 0 alone would end the wait too early. Both conditions are needed: the file is
        // missing, or it is there but empty.
        while ((fs::file_size(part, ec) == 0 || ec) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_GT(fs::file_size(part, ec), 0u);

        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(driver->call(2, "pause", json::object()), json::parse(R"({"id":2,"ok":null})"));
        // The limit of 5 seconds is wider than the second that is allowed, so a slow answer fails
        // on its time below and is not mistaken for a missing one.
        EXPECT_EQ(driver->answer(1, 5s), json::parse(R"({"id":1,"err":"paused|"})"));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
        EXPECT_GT(fs::file_size(part), 0u);
        EXPECT_LT(fs::file_size(part), patch.size());
        ASSERT_EQ(driver->finish(), 0);
    }
}

// The pause arrives while the run is still fetching the feed, before any download exists that it
// could stop. It must not be forgotten: the download starts later, and has to end after its first
// piece.
TEST_F(PlayE2E, APauseDuringTheRefreshStopsTheFirstChunkOfTheNextDownload) {
    const std::string patch(6000, 'Q');
    serve_manifest({{"patch-Z.MPQ", patch}});
    server.serve_slowly("/patches/patch-Z.MPQ", patch, 1000, 100ms);
    const std::string feed = feed_text(
        R"([{"id": "veskaroth", "name": "Veskaroth", "patches": ["patch-Z.MPQ"], "image": "v.webp"}])", "[]");
    // The feed request is held until the test has asked for the pause.
    std::promise<void> arrived, release;
    // Two signals link the test to the server's handler: arrived tells the test that the feed
    // request is in, released lets the handler answer. The second is a shared future, so several
    // requests can wait on the one release.
    auto arrived_future = arrived.get_future();
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    server.get("/patches/launcher/launcher.json",
               [&, released, feed](const test::LoggedRequest&, test::Response& res) {
                   // A promise can be set only once, and a second set_value would throw. The
                   // exchange lets just the first request report its arrival, should the feed be
                   // asked for again.
                   if (first.exchange(false)) arrived.set_value();
                   released.wait();
                   res.set_content(feed, "application/json");
               });
    // let_go is called by the test and once more by the guard, and release may be set only once.
    // The flag makes the second call do nothing.
    bool released_yet = false;
    const auto let_go = [&] {
        if (!released_yet) release.set_value();
        released_yet = true;
    };
    // Let the held request go however the test ends, so the service can stop.
    struct Guard {
        std::function<void()> let_go;
        ~Guard() { let_go(); }
    } guard{let_go};
    const fs::path game = test::make_game_folder(tmp / "prefix/drive_c/Game");
    write_prefs(prefs_for(game));

    auto driver = start();
    driver->send(1, "play", json{{"launch", false}});
    // Only now is it certain that the run waits inside the refresh. A pause sent earlier could
    // come before the run and test something else.
    ASSERT_EQ(arrived_future.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(driver->call(2, "pause", json::object()), json::parse(R"({"id":2,"ok":null})"));
    let_go();
    EXPECT_EQ(driver->answer(1), json::parse(R"({"id":1,"err":"paused|"})"));
    // The 6000 bytes come in pieces of 1000, so exactly the first piece may be on disk: the run
    // took it, saw the pause and stopped.
    EXPECT_EQ(read_file(game / "Veskaroth/download/patch-Z.part"), patch.substr(0, 1000));
    ASSERT_EQ(driver->finish(), 0);
}

// The realm list and the configuration already fit, and the default manifest lists no patch, so
// nothing is pending. What remains is the renderer's switches, written for an installed package
// while the player's preference for it is off.
TEST_F(PlayE2E, RendererSwitchesOfAnInstalledPackage) {
    const fs::path game = test::make_game_folder(tmp / "prefix/drive_c/Game");
    write_file(game / "Data/enUS/realmlist.wtf", "set realmlist logon.veskaroth.test\r\n");
    write_file(game / "WTF/Config.wtf", "SET realmName \"Veskaroth\"\r\n");
    write_file(game / "Quennmist.dll", "package");
    write_file(game / "version.dll", "proxy");
    Prefs prefs = prefs_for(game);
    prefs.emberlith = false;
    write_prefs(prefs);

    // Without its INI file the run fails before "done".
    auto driver = start();
    const auto failed = driver->call(1, "play", json{{"launch", false}});
    ASSERT_TRUE(failed.has_value());
    // Only the start is compared: the code and the name of the file at fault. The wording after it
    // is left open.
    EXPECT_EQ((*failed)["err"].get<std::string>().rfind("other|Quennmist.ini", 0), 0u) << failed->dump();
    EXPECT_TRUE(events_of(*driver).empty());

    write_file(game / "Quennmist.ini", "[Quennmist]\r\nEnable=0\r\n");
    EXPECT_EQ(driver->call(2, "play", json{{"launch", false}}), json::parse(R"({"id":2,"ok":null})"));
    // The failed run before it sent no event, so the list holds just this one. Index and count are
    // both 0, as there was no item to work through.
    EXPECT_EQ(events_of(*driver), std::vector<std::string>{progress("done", "", 1, 1, 0, 0)});
    ASSERT_EQ(driver->finish(), 0);
    // Enable goes from 0 to 1 although the package is switched off in the preferences; the choice
    // shows in PlainGame=1. After an installation that switches the package on, the same key is
    // expected to be 0.
    const std::string ini = read_file(game / "Quennmist.ini");
    EXPECT_NE(ini.find("Enable=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("PlainGame=1"), std::string::npos) << ini;
}

// Each case ends before a game runs and must answer with its code and log it. A chosen application
// that is missing gives noRunner although the fake wine is on PATH, so there is no falling back
// from the player's choice.
TEST_F(PlayE2E, Refusals) {
    // A file the system cannot execute, though marked executable.
    write_file(tmp / "not-a-program", "plain text");
    fs::permissions(tmp / "not-a-program", fs::perms::owner_all);
    const struct {
        const char* label;
        std::optional<fs::path> game;
        bool make_game;
        std::optional<std::string> start_with;
        std::string expected;
    } cases[] = {
        {"no game folder", std::nullopt, false, std::nullopt, "noGame|"},
        {"not a game", tmp / "empty", false, std::nullopt, "notGame|" + (tmp / "empty").string()},
        {"chosen application missing", tmp / "Games/WoW", true, (tmp / "missing").string(), "noRunner|"},
        {"cannot start", tmp / "prefix/drive_c/Game", true, (tmp / "not-a-program").string(), "cannotStart|"},
    };
    for (const auto& c : cases) {
        // The check below looks at the log's last line. Removing the folder first makes sure that
        // this line was written in the present case.
        fs::remove_all(tmp / "logs");
        fs::create_directories(tmp / "empty");
        // game is read without a check here, so a row that sets make_game must also name a folder.
        if (c.make_game) test::make_game_folder(*c.game);
        Prefs prefs = prefs_for(c.game);
        prefs.startWith = c.start_with;
        write_prefs(prefs);
        auto driver = start();
        const auto answer = driver->call(1, "play", json{{"launch", true}});
        ASSERT_TRUE(answer.has_value()) << c.label;
        EXPECT_EQ((*answer)["err"], c.expected) << c.label;
        ASSERT_EQ(driver->finish(), 0);
        // The log takes only the code, without the detail: "notGame|/some/path" in the answer
        // becomes "play failed: notGame".
        const auto code = c.expected.substr(0, c.expected.find('|'));
        ASSERT_FALSE(log_lines().empty()) << c.label;
        EXPECT_EQ(log_lines().back(), "play failed: " + code) << c.label;
    }
    // Checked once for the whole table: the record would exist if the fake wine had run in any of
    // the cases.
    EXPECT_FALSE(fs::exists(record));
}

// How the game starts on Linux, as a player's machine sees it: the exact argument vector, working
// folder and prefix each runner gets.
TEST_F(PlayE2E, LinuxRunnerRules) {
    // A stub runner that records its own path, its arguments, its prefix (or that it has none),
    // its working folder and the launcher's HOME.
    const auto stub = [&](const fs::path& path) {
        // ${WINEPREFIX-(unset)} puts in the word only when the variable is not set at all, so an
        // empty prefix would still look different from none. $0 tells the three stubs apart, as
        // they share one record file. That file is again renamed into place when complete.
        write_file(path,
                   "#!/bin/sh\n"
                   "out='" +
                       record.string() +
                       "'\n"
                       "{ printf 'program=%s\\n' \"$0\"; printf 'arg=%s\\n' \"$@\";\n"
                       "  printf 'prefix=%s\\n' \"${WINEPREFIX-(unset)}\"; printf 'cwd=%s\\n' \"$(pwd)\";\n"
                       "  printf 'home=%s\\n' \"$HOME\"; } > \"$out.tmp\"\n"
                       "mv \"$out.tmp\" \"$out\"\n");
        fs::permissions(path, fs::perms::owner_all);
    };
    const fs::path path_wine = tmp / "bin/wine";
    const fs::path bottle_wine = home / "cxoffice/bin/wine";
    const fs::path app = tmp / "apps/my-wine";
    for (const auto& p : {path_wine, bottle_wine, app}) stub(p);
    // Earlier on PATH: a folder and a file that cannot run, both named wine.
    fs::create_directories(tmp / "folder-bin/wine");
    // Written without the execute bit. Together with the folder of the same name it makes sure
    // that the search goes on past entries that exist but cannot be run.
    write_file(tmp / "plain-bin/wine", "#!/bin/sh\n");
    const std::string path_env = (tmp / "folder-bin").string() + ":" + (tmp / "plain-bin").string() + ":" +
                                 (tmp / "bin").string() + ":/usr/bin:/bin";
    // The three places stand for the three kinds of game folder: a plain one, one under some
    // prefix's drive_c, and one in a bottle below the home folder's .cxoffice, where the folder
    // above drive_c names the bottle.
    const fs::path plain = tmp / "Games/Client";
    const fs::path in_prefix = tmp / "pfx/drive_c/Games/Client";
    const fs::path in_bottle = home / ".cxoffice/Warcraft/drive_c/Client";
    const std::string unset = "(unset)";
    // A prefix found from the game's place wins over the launcher's own WINEPREFIX, which is
    // passed on only for a plain folder. A bottle is named by arguments and gets no WINEPREFIX. A
    // chosen application replaces the program but follows the same prefix rules.
    const struct {
        const char* label;
        fs::path game;
        std::optional<std::string> start_with;
        std::optional<std::string> launcher_prefix;
        fs::path program;
        std::vector<std::string> args;
        std::string prefix;
    } cases[] = {
        {"plain folder", plain, {}, {}, path_wine, {}, unset},
        {"plain folder, launcher's prefix", plain, {}, "/srv/pfx", path_wine, {}, "/srv/pfx"},
        {"prefix", in_prefix, {}, {}, path_wine, {}, (tmp / "pfx").string()},
        {"prefix over the launcher's", in_prefix, {}, "/srv/pfx", path_wine, {}, (tmp / "pfx").string()},
        {"bottle", in_bottle, {}, {}, bottle_wine, {"--bottle", "Warcraft"}, unset},
        {"chosen application, prefix", in_prefix, app.string(), {}, app, {}, (tmp / "pfx").string()},
        {"chosen application, plain folder", plain, app.string(), {}, app, {}, unset},
    };
    for (const auto& c : cases) {
        if (c.program == bottle_wine && fs::exists("/opt/cxoffice/bin/wine"))
            continue; // a real CrossOver wins
        // wine_record returns as soon as the file exists, so a record from the previous case would
        // be taken for this one.
        fs::remove(record);
        test::make_game_folder(c.game);
        Prefs prefs = prefs_for(c.game);
        prefs.startWith = c.start_with;
        write_prefs(prefs);
        // start() is not used here because PATH and WINEPREFIX differ from what it passes on.
        std::map<std::string, std::string> env{{"HOME", home.string()}, {"PATH", path_env}};
        if (c.launcher_prefix) env["WINEPREFIX"] = *c.launcher_prefix;
        test::DriverProcess driver(test::command_driver_path(VL_BINARY_DIR),
                                   {"--data", (tmp / "data").string(), "--logs", (tmp / "logs").string(),
                                    "--origin", server.origin(), "--ca", server.ca_file().string(),
                                    "--memory-keychain"},
                                   env);
        EXPECT_EQ(driver.call(1, "play", json{{"launch", true}}), json::parse(R"({"id":1,"ok":null})"))
            << c.label;
        // The lines follow the order in which the stub prints them. The runner's own arguments
        // come before the game's path: for the bottle these are "--bottle" and "Warcraft", then
        // Wow.exe.
        std::string expected = "program=" + c.program.string() + "\n";
        for (const auto& a : c.args) expected += "arg=" + a + "\n";
        expected += "arg=" + (c.game / "Wow.exe").string() + "\nprefix=" + c.prefix +
                    "\ncwd=" + c.game.string() + "\nhome=" + home.string() + "\n";
        EXPECT_EQ(wine_record(), expected) << c.label;
        ASSERT_EQ(driver.finish(), 0);
    }
}

// Two entries for one path, one per realm, and an entry whose digest is not 64 hex digits: the
// chosen realm's file is installed once, nothing is pending afterwards, and the launch goes on.
TEST_F(PlayE2E, PerRealmFileSettlesAndABadDigestDoesNotBlock) {
    // Both texts are 11 bytes long, the size that entry() writes. The size therefore cannot tell
    // the variants apart, and only the digest shows that the wrong one is in place.
    const std::string mine = "veskaroth's", theirs = "glaswynde's";
    server.serve_file("/files/mine", mine);
    server.serve_file("/files/theirs", theirs);
    const auto entry = [&](const std::string& url, const std::string& sha, const std::string& realm) {
        return R"({"path": "Interface/realm.txt", "url": ")" + server.url(url) + R"(", "sha256": ")" + sha +
               R"(", "size": 11, "realms": [")" + realm + R"("]})";
    };
    // The other realm's entry comes first, so taking the first entry for a path, without looking
    // at its realms, would install the wrong file.
    serve_feed(R"([{"id": "veskaroth", "name": "Veskaroth", "patches": [], "image": "v.webp"},
                   {"id": "glaswynde", "name": "Glaswynde", "patches": [], "image": "g.webp"}])",
               "[" + entry("/files/theirs", sha256_hex(theirs), "glaswynde") + ", " +
                   entry("/files/mine", sha256_hex(mine), "veskaroth") + R"(, {"path": "bad.txt", "url": ")" +
                   server.url("/files/mine") + R"(", "sha256": "not-a-digest", "size": 1}])");
    const fs::path game = test::make_game_folder(tmp / "prefix/drive_c/Game");
    write_file(game / "Interface/realm.txt", theirs); // the other realm's variant is in place
    Prefs prefs = prefs_for(game);
    prefs.realm = "veskaroth";
    write_prefs(prefs);

    auto driver = start();
    EXPECT_EQ(driver->call(1, "play", json{{"launch", true}}), json::parse(R"({"id":1,"ok":null})"));
    EXPECT_EQ(read_file(game / "Interface/realm.txt"), mine);
    // Unlike the other realm's patch, the replaced variant of a managed file is not kept in the
    // set-aside folder.
    EXPECT_FALSE(fs::exists(game / "Veskaroth/patches/files/Interface/realm.txt"));
    EXPECT_FALSE(fs::exists(game / "bad.txt"));
    EXPECT_NE(wine_record(), "");
    const auto status = driver->call(2, "status", json{{"refresh", false}});
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ((*status)["ok"]["pending"], json::array());
    ASSERT_EQ(driver->finish(), 0);
    // One request for the right file and none for the other: the two entries did not overwrite
    // each other in turn, and the bad entry, which names the same address, was not fetched.
    EXPECT_EQ(server.hits("/files/mine"), 1u);
    EXPECT_EQ(server.hits("/files/theirs"), 0u);
    const auto lines = log_lines();
    EXPECT_EQ(lines.front(), "file skipped, its digest is not 64 hex digits: bad.txt");
    EXPECT_EQ(lines.back(), "game started");
}

TEST_F(PlayE2E, FeedNamesThatWouldLeaveTheGameFolderTouchNothingOutside) {
    const fs::path outside = tmp / "prefix/outside";
    write_file(outside / "victim.txt", "keep");
    write_file(outside / "victim.MPQ", "keep");
    serve_manifest({{"../../outside/victim.MPQ", "evil"}});
    // This text stands where the feed should give a digest. Its entry has the ordinary path
    // ok.txt, so it is the digest alone that gets the entry left out.
    const std::string digest = "../../../outside/victim.txt";
    serve_feed(
        R"([{"id": "veskaroth", "name": "Veskaroth", "patches": ["../../outside/victim.MPQ"], "image": "v"}])",
        R"([{"path": "../outside/victim.txt", "url": ")" + server.url("/f") + R"(", "sha256": ")" +
            sha256_hex("evil") + R"(", "size": 4},
                   {"path": "ok.txt", "url": ")" +
            server.url("/f") + R"(", "sha256": ")" + digest + R"(", "size": 4}])");
    server.serve_file("/f", "evil");
    const fs::path game = test::make_game_folder(tmp / "prefix/drive_c/Game");
    write_prefs(prefs_for(game));

    auto driver = start();
    const auto answer = driver->call(1, "play", json{{"launch", false}});
    ASSERT_TRUE(answer.has_value());
    // The entry with a digest that is no file name is left out like the one that leaves the folder.
    EXPECT_EQ(*answer, json::parse(R"({"id":1,"ok":null})"));
    ASSERT_EQ(driver->finish(), 0);
    EXPECT_EQ(read_file(outside / "victim.txt"), "keep");
    EXPECT_EQ(read_file(outside / "victim.MPQ"), "keep");
    // The two files made above are all the folder may hold, so a new file beside them is noticed
    // as well as a changed one.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator{}), 2);
    // The entries are dropped before any download: the server sees no request for either of them.
    EXPECT_EQ(server.hits("/f"), 0u);
    EXPECT_FALSE(fs::exists(game / "ok.txt"));
}

// The graphics package as a Linux player installs it from the graphics screen: download, checks,
// installation, the Windows extractor through the game's Wine, the chosen preset; then an update
// with a backup, a held version that pends nothing, and a repair.
TEST_F(PlayE2E, GraphicsPackageInstallsUpdatesHoldsAndRepairs) {
    // The archive's size is kept because the download's progress events report it as their total.
    const std::uint64_t size = publish_package("1.0", {1, 0, 0, 0});
    const fs::path game = test::make_game_folder(tmp / "prefix/drive_c/Game");
    Prefs prefs = prefs_for(game);
    prefs.emberlith = false;
    // The preset waits in the preferences until the package is installed. The run then has to
    // write its values and clear it.
    prefs.pendingPreset = "balanced";
    write_prefs(prefs);

    auto driver = start();
    EXPECT_EQ(driver->call(1, "install_emberlith", json::object()), json::parse(R"({"id":1,"ok":null})"));
    const auto events = events_of(*driver);
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(events[0], progress("emberlith", "Emberlith", 0, size, 0, 3));
    // The exact place of these events is not fixed, since a download may report in between. Only
    // the first and the last event are compared by position.
    EXPECT_NE(std::find(events.begin(), events.end(), progress("emberlith", "Emberlith", size, size, 0, 3)),
              events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), progress("setup", "Emberlith", 1000, 1000, 1, 3)),
              events.end());
    EXPECT_EQ(events.back(), progress("done", "", 1, 1, 3, 3));

    // The extractor ran through the prefix's Wine, its paths on Wine's Z: drive.
    std::string w = "Z:" + game.string();
    // Wine shows the root folder as drive Z:, so /a/b becomes Z:\a\b. The Windows program needs
    // its arguments in that form, while the path of the program itself goes to wine as a Unix
    // path.
    for (auto& c : w)
        if (c == '/') c = '\\';
    EXPECT_EQ(wine_record(),
              "arg=" + (game / "Emberlith/lamp_extract.exe").string() + "\narg=--data\narg=" + w +
                  "\\Data\narg=--out\narg=" + w + "\\lampdata.bin\narg=--liquids\narg=" + w +
                  "\\liquiddata.bin\narg=--liquid-maps\narg=0,1,530,571\narg=--water-textures\narg=" + w +
                  "\\Emberlith\narg=--stamp\narg=" + w +
                  "\\Emberlith\\setup.stamp\narg=--locale\narg=enUS\narg=--background\nprefix=" +
                  (tmp / "prefix").string() + "\ncwd=" + game.string() + "\n");
    // The switches and the chosen preset, once; the preset is used up.
    const std::string ini = read_file(game / "Quennmist.ini");
    // The line end is part of the search, so that "Quality=2" is not found inside "Quality=20".
    for (const char* line : {"Enable=1", "PlainGame=0", "Quality=2", "LampShadows=0.6", "FarClipMax=1100"})
        EXPECT_NE(ini.find(std::string(line) + "\r\n"), std::string::npos) << line << " in " << ini;
    EXPECT_EQ(stored_prefs().pendingPreset, std::nullopt);
    EXPECT_TRUE(stored_prefs().emberlith);
    auto status = driver->call(2, "status", json{{"refresh", false}});
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ((*status)["ok"]["emberlith"]["installed"], "1.0.0");
    EXPECT_EQ((*status)["ok"]["pending"], json::array());

    // A newer release: updated, with a backup of the version it replaced, and no second setup.
    fs::remove(record);
    // The first record was removed just before, so a record found after this update could only
    // come from a second run of the extractor.
    const std::uint64_t size2 = publish_package("2.0", {2, 0, 0, 0});
    EXPECT_EQ(driver->call(3, "play", json{{"launch", false}}), json::parse(R"({"id":3,"ok":null})"));
    EXPECT_TRUE(fs::exists(game / "Veskaroth/backup/Emberlith-1.0.0/Quennmist.dll"));
    // The update is the only item now: no setup step comes with it, so index and count are 1
    // instead of 3.
    EXPECT_EQ(events_of(*driver).back(), progress("done", "", 1, 1, 1, 1));
    EXPECT_NE(std::find(events_of(*driver).begin(), events_of(*driver).end(),
                        progress("emberlith", "Emberlith", 0, size2, 0, 1)),
              events_of(*driver).end());
    EXPECT_FALSE(fs::exists(record)) << "no setup after an update";

    // The player holds the installed version: a newer release pends nothing.
    write_file(game / "Veskaroth/hold.txt", "2.0");
    publish_package("3.0", {3, 0, 0, 0});
    // The refresh is needed for the driver to learn of the new release. The hold does not hide it:
    // 3.0 is still shown as available, but it is not pending.
    status = driver->call(4, "status", json{{"refresh", true}});
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ((*status)["ok"]["emberlith"]["available"]["version"], "3.0");
    EXPECT_EQ((*status)["ok"]["emberlith"]["installed"], "2.0.0");
    EXPECT_EQ((*status)["ok"]["pending"], json::array());

    // A repair pends the installed release again, and counts as done once it is reinstalled.
    fs::remove(game / "Veskaroth/hold.txt");
    // The channel goes back to the installed version and nothing is pending, so the item that
    // appears after the repair can only come from the repair itself.
    publish_package("2.0", {2, 0, 0, 0});
    EXPECT_EQ(driver->call(5, "status", json{{"refresh", true}}).value_or(json())["ok"]["pending"],
              json::array());
    // repair only marks the package. The reinstallation is done by the play that follows, and the
    // mark must be gone after it, or the package would be installed again each time.
    EXPECT_EQ(driver->call(6, "repair", json::object()), json::parse(R"({"id":6,"ok":null})"));
    status = driver->call(7, "status", json{{"refresh", false}});
    ASSERT_TRUE(status.has_value());
    ASSERT_EQ((*status)["ok"]["pending"].size(), 1u) << status->dump();
    EXPECT_EQ((*status)["ok"]["pending"][0]["kind"], "emberlith");
    EXPECT_EQ(driver->call(8, "play", json{{"launch", false}}), json::parse(R"({"id":8,"ok":null})"));
    EXPECT_EQ(driver->call(9, "status", json{{"refresh", false}}).value_or(json())["ok"]["pending"],
              json::array());
    ASSERT_EQ(driver->finish(), 0);
}

// The package's first installation as a Linux player meets it, with a Wine that counts the
// extractor's runs and can make it fail.
class PackageSetupE2E : public PlayE2E {
protected:
    // Takes away the fake wine of the base class, so a test begins without one and installs its
    // own when its story calls for it.
    void SetUp() override {
        PlayE2E::SetUp();
        fs::remove(tmp / "bin/wine");
    }

    // Each run appends its first argument to the runs file, the game's launches included. The
    // marker files are looked up when the script runs, so a test switches a fault on or off by
    // creating or removing a file. Quennmist.ini is given without a folder because the extractor
    // is started in the game folder.
    void install_wine() {
        write_file(tmp / "bin/wine", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + runs.string() +
                                         "'\n"
                                         "case \"$1\" in *lamp_extract.exe)\n"
                                         "  [ -e '" + fail_marker.string() + "' ] && exit 3\n"
                                         "  [ -e '" + ini_blocker.string() + "' ] && rm -f Quennmist.ini && "
                                         "mkdir Quennmist.ini\n"
                                         "  [ -e '" + prefs_blocker.string() + "' ] && mv '" +
                                         prefs_json.string() + "' '" + prefs_kept.string() + "' && mkdir '" +
                                         prefs_json.string() + "';;\n"
                                         "esac\nexit 0\n");
        fs::permissions(tmp / "bin/wine", fs::perms::owner_all);
    }

    // Matches the end of the line, so launches of Wow.exe in the same file are not counted. No
    // file means that wine has not run yet.
    std::size_t extractor_runs() {
        if (!fs::exists(runs)) return 0;
        const std::string text = read_file(runs);
        std::size_t n = 0;
        for (std::size_t at = text.find("lamp_extract.exe\n"); at != std::string::npos;
             at = text.find("lamp_extract.exe\n", at + 1))
            ++n;
        return n;
    }

    // A plain Play: the setup runs once, the chosen preset lands in Quennmist.ini and is used up,
    // the installation's setup counts as done and nothing is pending any more.
    void expect_play_completes_the_installation(test::DriverProcess& driver, const fs::path& game) {
        // The cut-short run may have reached the extractor or not, depending on the case, so the
        // increase is checked and not the total.
        const std::size_t before = extractor_runs();
        EXPECT_EQ(driver.call(10, "play", json{{"launch", true}}), json::parse(R"({"id":10,"ok":null})"));
        EXPECT_EQ(extractor_runs(), before + 1);
        const std::string ini = read_file(game / "Quennmist.ini");
        for (const char* line : {"Enable=1", "PlainGame=0", "Quality=2", "LampShadows=0.6", "FarClipMax=1100"})
            EXPECT_NE(ini.find(std::string(line) + "\r\n"), std::string::npos) << line << " in " << ini;
        EXPECT_EQ(stored_prefs().pendingPreset, std::nullopt);
        // The file's name begins with a blank, which has to be kept wherever it is written or
        // looked up.
        EXPECT_TRUE(fs::is_regular_file(game / "Emberlith/ setup-done"));
        const auto status = driver.call(11, "status", json{{"refresh", false}});
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ((*status)["ok"]["pending"], json::array());
    }

    fs::path runs = tmp / "wine-runs";
    fs::path fail_marker = tmp / "extractor-fails";
    // While it exists, the extractor leaves a folder where Quennmist.ini was: the run cannot
    // write the renderer's settings after it.
    fs::path ini_blocker = tmp / "extractor-blocks-ini";
    // While it exists, the extractor sets prefs.json aside and leaves a folder in its place: the
    // run writes the renderer's settings, then cannot store the preferences.
    fs::path prefs_blocker = tmp / "extractor-blocks-prefs";
    fs::path prefs_json = tmp / "data/prefs.json";
    fs::path prefs_kept = tmp / "prefs-kept.json";
};

// Whatever stops the run that made the first installation, the next plain Play completes it.
TEST_F(PackageSetupE2E, AnInterruptedFirstInstallationIsCompletedByTheNextPlay) {
    const std::string toc = "## Title: Vk\n";
    // The three steps run in the order of the fields, the driver being started between before and
    // interrupted. The same driver then gets the final Play, so the recovery does not depend on a
    // restart.
    struct Case {
        const char* name;
        std::function<void()> before;            // the world before the first run
        std::function<void(test::DriverProcess&)> interrupted; // the first run, cut short
        std::function<void()> after;             // what the player changes before Play
    };
    const Case cases[] = {
        {"the extractor fails",
         [&] {
             install_wine();
             write_file(fail_marker, "");
         },
         [&](test::DriverProcess& driver) {
             EXPECT_EQ(driver.call(1, "install_emberlith", json::object()),
                       json::parse(R"({"id":1,"err":"setupFailed|"})"));
             EXPECT_EQ(extractor_runs(), 1u);
         },
         [&] { fs::remove(fail_marker); }},
        {"no Wine until after the first run", [] {},
         [&](test::DriverProcess& driver) {
             EXPECT_EQ(driver.call(1, "install_emberlith", json::object()),
                       json::parse(R"({"id":1,"err":"noRunner|"})"));
         },
         [&] { install_wine(); }},
        {"a pause during the managed file after the package",
         [&] {
             install_wine();
             // Replaces the plain answer that the loop has already set for this path: ten pieces
             // with 200 ms between them, which gives time for the pause.
             server.serve_slowly("/files/vk", std::string(10000, 'v'), 1000, 200ms);
         },
         [&](test::DriverProcess& driver) {
             driver.send(1, "install_emberlith", json::object());
             bool began = false;
             while (!began) {
                 // By the time this step begins, the package is installed and its extractor has
                 // run. The pause thus falls after the setup, yet before the run has marked it as
                 // done.
                 const auto line = driver.next();
                 ASSERT_TRUE(line.has_value());
                 began = line->value("event", "") == "progress" && (*line)["payload"]["step"] == "file";
             }
             EXPECT_EQ(driver.call(2, "pause", json::object()), json::parse(R"({"id":2,"ok":null})"));
             EXPECT_EQ(driver.answer(1), json::parse(R"({"id":1,"err":"paused|"})"));
             EXPECT_EQ(extractor_runs(), 1u) << "the setup ran before the pause";
         },
         [&] { server.serve_file("/files/vk", std::string(10000, 'v')); }},
        {"a Quennmist.ini the run cannot replace",
         [&] {
             install_wine();
             write_file(ini_blocker, "");
         },
         [&](test::DriverProcess& driver) {
             const auto answer = driver.call(1, "install_emberlith", json::object());
             ASSERT_TRUE(answer.has_value());
             EXPECT_TRUE(answer->value("err", "").starts_with("other|Quennmist.ini: ")) << answer->dump();
             EXPECT_EQ(extractor_runs(), 1u);
         },
         [&] {
             // The blocker must go first, or the next extractor run would put a folder there
             // again. remove_all is then used on that folder. Quality=3 is a value that the preset
             // has to overwrite with 2.
             fs::remove(ini_blocker);
             const fs::path ini = tmp / "prefix/drive_c/Game/Quennmist.ini";
             fs::remove_all(ini);
             write_file(ini, "[Quennmist]\r\nQuality=3\r\n");
         }},
        {"a prefs.json the run cannot replace once the preset is written",
         [&] {
             install_wine();
             write_file(prefs_blocker, "");
         },
         [&](test::DriverProcess& driver) {
             // The run names the file it could not store the used-up preset in.
             const json failed = {{"id", 1},
                                  {"err", "other|cannot write " + prefs_json.string() + ": Is a directory"}};
             EXPECT_EQ(driver.call(1, "install_emberlith", json::object()), failed);
             EXPECT_EQ(extractor_runs(), 1u);
             // The settings were written before the preferences failed to be stored. In this state
             // the preset is in the file but still counts as waiting, so the next run applies it a
             // second time.
             EXPECT_NE(read_file(tmp / "prefix/drive_c/Game/Quennmist.ini").find("Quality=2\r\n"),
                       std::string::npos);
         },
         [&] {
             // The folder has to be removed before the rename, as a file cannot be renamed onto a
             // folder. The file put back still holds the waiting preset.
             fs::remove(prefs_blocker);
             fs::remove_all(prefs_json);
             fs::rename(prefs_kept, prefs_json);
             // The player's own value since: the next run writes the preset again.
             write_file(tmp / "prefix/drive_c/Game/Quennmist.ini", "[Quennmist]\r\nQuality=3\r\n");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share tmp, so the game, the preferences, the list of runs and the wine of the
        // previous case are removed. The marker files need no clearing here, because the case that
        // made one removes it in its last step.
        fs::remove_all(tmp / "prefix");
        fs::remove_all(tmp / "data");
        fs::remove(runs);
        fs::remove(tmp / "bin/wine");
        publish_package("1.0", {1, 0, 0, 0});
        serve_feed(R"([{"id": "veskaroth", "name": "Veskaroth", "patches": [], "image": "v.webp"}])",
                   R"([{"path": "Interface/AddOns/Vk/Vk.toc", "url": ")" + server.url("/files/vk") +
                       R"(", "sha256": ")" + sha256_hex(std::string(10000, 'v')) +
                       R"(", "size": 10000, "version": "1"}])");
        server.serve_file("/files/vk", std::string(10000, 'v'));
        const fs::path game = test::make_game_folder(tmp / "prefix/drive_c/Game");
        Prefs prefs = prefs_for(game);
        prefs.emberlith = false;
        prefs.pendingPreset = "balanced";
        write_prefs(prefs);
        // Comes after the normal files are served and the preferences are written, so that a case
        // can replace parts of that setup.
        c.before();

        auto driver = start();
        c.interrupted(*driver);
        // The first run installed the package but could not finish it.
        EXPECT_TRUE(fs::exists(game / "Quennmist.dll"));
        // The package's files are in place, so the missing marker is what tells the next run that
        // the installation is still unfinished.
        EXPECT_FALSE(fs::exists(game / "Emberlith/ setup-done"));
        c.after();
        // Read only after the last step of the case, because in one case a folder stands where
        // prefs.json belongs until then. The preset must have outlived the failure, or the next
        // Play would have nothing to apply.
        EXPECT_EQ(stored_prefs().pendingPreset, std::optional<std::string>("balanced"));
        expect_play_completes_the_installation(*driver, game);
        ASSERT_EQ(driver->finish(), 0);
    }
}

// Once an installation's setup is done, a preset stored later is the settings editor's business:
// Play leaves it stored and the player's tuned values alone.
TEST_F(PackageSetupE2E, AStoredPresetLeavesACompletedInstallationAlone) {
    install_wine();
    publish_package("1.0", {1, 0, 0, 0});
    const fs::path game = test::make_game_folder(tmp / "prefix/drive_c/Game");
    write_prefs(prefs_for(game));
    auto driver = start();
    EXPECT_EQ(driver->call(1, "install_emberlith", json::object()), json::parse(R"({"id":1,"ok":null})"));
    ASSERT_EQ(driver->finish(), 0);
    ASSERT_TRUE(fs::exists(game / "Emberlith/ setup-done"));

    // Both switches already have the values that the run wants, and Quality=5 differs from the 2
    // of the preset. The file must therefore come out byte for byte the same, and an applied
    // preset would show at once.
    write_file(game / "Quennmist.ini", "[Quennmist]\r\nEnable=1\r\nPlainGame=0\r\nQuality=5\r\n");
    Prefs prefs = stored_prefs();
    prefs.pendingPreset = "balanced";
    write_prefs(prefs);
    // The first driver has ended, so this one learns about the finished setup only from what is on
    // disk.
    driver = start();
    EXPECT_EQ(driver->call(2, "play", json{{"launch", true}}), json::parse(R"({"id":2,"ok":null})"));
    ASSERT_EQ(driver->finish(), 0);
    // The runs file covers both drivers: the single run belongs to the installation, and Play
    // added none.
    EXPECT_EQ(extractor_runs(), 1u);
    EXPECT_EQ(read_file(game / "Quennmist.ini"), "[Quennmist]\r\nEnable=1\r\nPlainGame=0\r\nQuality=5\r\n");
    EXPECT_EQ(stored_prefs().pendingPreset, std::optional<std::string>("balanced"));
}

// A package's presets document may hold a preset that Quennmist.ini cannot: it is dropped with a
// log line naming it, the switches are written as usual and the installation completes.
TEST_F(PackageSetupE2E, APresetTheFileCannotHoldIsDroppedAndTheRunCompletes) {
    install_wine();
    // values is put into the presets document as it stands, and says is the reason expected in the
    // log. The line break shows why such values are refused: "1\nPlainGame=1" would be read back
    // as a second setting that turns a switch.
    const struct {
        const char* what;
        const char* values;
        const char* says;
    } table[] = {
        {"a key in two letter cases", R"({"Quality": 2, "QUALITY": 1})", R"("QUALITY" and "Quality" name the same key)"},
        {"a switch", R"({"plainGame": 1})", R"("PlainGame" and "plainGame" name the same key)"},
        {"a line break", R"({"Fog": "1\nPlainGame=1"})", "a setting would not read back as written"},
        {"blanks around a value", R"({"Fog": " 1 "})", "a setting would not read back as written"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        fs::remove_all(tmp / "prefix");
        fs::remove_all(tmp / "data");
        // The last two rows expect the same log line, so a log left from the row before could hide
        // that the line is missing.
        fs::remove_all(tmp / "logs");
        publish_package("1.0", {1, 0, 0, 0},
                        std::string(R"({"presets": [{"id": "balanced", "values": )") + row.values + "}]}");
        const fs::path game = test::make_game_folder(tmp / "prefix/drive_c/Game");
        Prefs prefs = prefs_for(game);
        prefs.emberlith = false;
        prefs.pendingPreset = "balanced";
        write_prefs(prefs);

        auto driver = start();
        EXPECT_EQ(driver->call(1, "install_emberlith", json::object()), json::parse(R"({"id":1,"ok":null})"));
        ASSERT_EQ(driver->finish(), 0);
        // The whole file is compared: no row's preset has Quality 3, so nothing of the preset was
        // written, not even the parts that would have been valid, while the two switches were.
        EXPECT_EQ(read_file(game / "Quennmist.ini"), "[Quennmist]\r\nQuality=3\r\nEnable=1\r\nPlainGame=0\r\n");
        // A dropped preset is also cleared, so it is not tried again at the next run.
        EXPECT_EQ(stored_prefs().pendingPreset, std::nullopt);
        EXPECT_TRUE(fs::is_regular_file(game / "Emberlith/ setup-done"));
        const auto log = log_lines();
        EXPECT_NE(std::find(log.begin(), log.end(),
                            std::string(R"(preset "balanced" dropped: cannot write Quennmist.ini: )") + row.says),
                  log.end());
    }
}

// The usual way: the player presses Install and picks a preset in the waiting view while the
// package is set up. The run writes that choice, not the one stored when it began, and only then
// marks the setup done.
TEST_F(PackageSetupE2E, APresetChosenDuringTheRunIsApplied) {
    // The extractor waits for the test's word, so the choice lands while the setup runs.
    const fs::path go = tmp / "go";
    // Reading from a FIFO waits for a writer, so the extractor stays running until the test writes
    // its word.
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    write_file(tmp / "bin/wine",
               "#!/bin/sh\ncase \"$1\" in *lamp_extract.exe) read word < '" + go.string() + "';; esac\nexit 0\n");
    fs::permissions(tmp / "bin/wine", fs::perms::owner_all);
    publish_package("1.0", {1, 0, 0, 0});
    const fs::path game = test::make_game_folder(tmp / "prefix/drive_c/Game");
    Prefs prefs = prefs_for(game);
    prefs.emberlith = false;
    prefs.pendingPreset = "balanced";
    write_prefs(prefs);

    auto driver = start();
    driver->send(1, "install_emberlith", json::object());
    // Waits until the setup step is announced. The run has begun with "balanced" stored by then,
    // so the choice made next really comes during the run.
    for (bool setup = false; !setup;) {
        const auto line = driver->next();
        ASSERT_TRUE(line.has_value());
        setup = line->value("event", "") == "progress" && (*line)["payload"]["step"] == "setup";
    }
    // The command must be accepted while the run is active, not refused as busy like a second run.
    const auto chosen = driver->call(2, "set_prefs", json{{"prefs", {{"pendingPreset", "performance"}}}});
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(chosen->contains("ok")) << chosen->dump();
    EXPECT_FALSE(fs::exists(game / "Emberlith/ setup-done"));
    // Opening the FIFO for writing waits until the script has opened it for reading. The stream is
    // a temporary and closes at the end of the statement, which sends the word on its way.
    std::ofstream(go) << "go\n";
    EXPECT_EQ(driver->answer(1), json::parse(R"({"id":1,"ok":null})"));
    const auto status = driver->call(3, "status", json{{"refresh", false}});
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ((*status)["ok"]["pending"], json::array());
    ASSERT_EQ(driver->finish(), 0);

    const std::string ini = read_file(game / "Quennmist.ini");
    // These are the values of "performance". The stored "balanced" would have given Quality=2,
    // LampShadows=0.6 and FarClipMax=1100, so the lines show which choice was written.
    for (const char* line : {"Quality=1", "LampShadows=0", "FarClipMax=0", "Relief=0"})
        EXPECT_NE(ini.find(std::string(line) + "\r\n"), std::string::npos) << line << " in " << ini;
    EXPECT_EQ(stored_prefs().pendingPreset, std::nullopt);
    EXPECT_TRUE(fs::is_regular_file(game / "Emberlith/ setup-done"));
}

} // namespace
} // namespace vl
