/*
 * Checks the launcher's shared state: the stored preferences, the log and what is known of the
 * remote service. Loading takes a data and a log folder, reads prefs.json or starts from defaults,
 * and makes sure there is an install id. Later changes go through a writer lock and reach the file
 * before memory, so a failed write leaves both callers and file consistent with the old value. The
 * last tests cover the JSON records the service publishes, which are read strictly.
 */
#include "app/state/app_state.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <thread>
#include <type_traits>

namespace vl {
namespace {

namespace fs = std::filesystem;

class State : public ::testing::Test {
protected:
    StateFolders folders() const { return {dir / "data", dir / "data" / "logs"}; }
    // A failed load is recorded and gives a null pointer, so callers assert on the result before
    // they use it.
    std::shared_ptr<AppState> load() {
        auto s = AppState::load(folders(), Settings{});
        EXPECT_TRUE(s) << s.error().full_text();
        return s ? *s : nullptr;
    }
    fs::path prefs_file() const { return dir / "data" / "prefs.json"; }
    test::TempDir dir;
};

bool is_install_id(const std::string& id) { return std::regex_match(id, std::regex("[0-9a-f]{32}")); }

TEST(StateFirstStart, WritesPrefsInTheXdgDataFolder) {
    test::TempDir home;
    // This load() is given no folders and finds them through the environment, so the variable has
    // to point at the temporary folder first. It stays set for the rest of the process.
    ASSERT_EQ(::setenv("XDG_DATA_HOME", home.path().c_str(), 1), 0);
    auto state = AppState::load(Settings{});
    ASSERT_TRUE(state) << state.error().full_text();
    const fs::path data = home / "example.veskaroth.launcher";
    EXPECT_EQ((*state)->prefs_path(), data / "prefs.json");
    EXPECT_EQ((*state)->log_path(), data / "logs" / "launcher.log");
    EXPECT_TRUE(fs::is_directory(data / "logs"));
    auto stored = read_prefs(test::read_file(data / "prefs.json"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(is_install_id(stored->installId)) << stored->installId;
    EXPECT_EQ(prefs_snapshot(**state), *stored);
    Prefs defaults;
    // The id is made anew on first start and cannot be known beforehand. Copying it over lets
    // every other field be compared with its default.
    defaults.installId = stored->installId;
    EXPECT_EQ(*stored, defaults);
}

TEST_F(State, StartsWithTheBuiltInFeedAndNothingSet) {
    Settings settings;
    settings.service_origin = "https://svc.example";
    auto state = AppState::load(folders(), settings);
    ASSERT_TRUE(state);
    const RemoteState remote = (*state)->remote();
    ASSERT_EQ(remote.feed.realms.size(), 2u);
    EXPECT_EQ(remote.feed.realms[0].id, "veskaroth");
    EXPECT_EQ(remote.feed.realms[1].id, "glaswynde");
    // The patch address is the configured origin with "/patches/" added, so the built-in feed
    // follows the settings.
    EXPECT_EQ(remote.feed.patchesUrl, "https://svc.example/patches/");
    EXPECT_FALSE(remote.online);
    EXPECT_FALSE(remote.patches);
    EXPECT_FALSE(remote.emberlith);
    EXPECT_FALSE((*state)->launched_at());
    for (const auto* flag : {&(*state)->run_active, &(*state)->game_running, &(*state)->repair_requested,
                             &(*state)->crash_scan_active, &(*state)->pause_requested}) {
        EXPECT_FALSE(flag->load());
    }
    EXPECT_EQ((*state)->data_file("crashes.json"), dir / "data" / "crashes.json");
}

TEST_F(State, InstallIdIsKeptOnlyAtExactly32Bytes) {
    struct Case {
        std::string id;
        bool kept;
    };
    // Only the length decides: 31, 33 and 0 bytes get a new id, while a 32-byte text that is not
    // hex is kept.
    const Case cases[] = {
        {std::string(31, 'a'), false},
        {std::string(33, 'a'), false},
        {"", false},
        {"not hex but exactly 32 bytes....", true},
    };
    for (const auto& c : cases) {
        Prefs p;
        p.installId = c.id;
        p.realm = "glaswynde";
        // Unusual layout: a rewrite would change the bytes.
        const std::string text = "{ \"installId\" : \"" + c.id + "\", \"realm\": \"glaswynde\" }";
        test::write_file(prefs_file(), text);
        auto state = load();
        ASSERT_TRUE(state);
        const Prefs now = prefs_snapshot(*state);
        EXPECT_EQ(now.realm, "glaswynde");
        if (c.kept) {
            EXPECT_EQ(now.installId, c.id);
            // Byte for byte the same, odd spacing included, which shows that loading did not
            // rewrite a file that needed no change.
            EXPECT_EQ(test::read_file(prefs_file()), text);
        } else {
            EXPECT_TRUE(is_install_id(now.installId)) << c.id;
            // A replaced id is written back at once, or each start would make a new one.
            EXPECT_EQ(read_prefs(test::read_file(prefs_file()))->installId, now.installId);
        }
    }
}

TEST_F(State, BrokenPrefsGiveTheDefaults) {
    for (const std::string text :
         {"{not json", R"({"realm":"glaswynde"} trailing)", "\xff\xfe", R"({"realm":5})"}) {
        // Broken syntax, text after the object, bytes that are not UTF-8 and a value of the wrong
        // type. One bad value gives up the whole file; nothing is saved from the rest.
        test::write_file(prefs_file(), text);
        auto state = load();
        ASSERT_TRUE(state);
        Prefs defaults;
        defaults.installId = prefs_snapshot(*state).installId;
        EXPECT_EQ(prefs_snapshot(*state), defaults) << text;
        // The broken file is overwritten too, so the next start finds valid preferences with the
        // same id.
        EXPECT_EQ(*read_prefs(test::read_file(prefs_file())), defaults);
    }
}

TEST_F(State, FolderFailures) {
    // Each folder may itself be an error. Without a data folder loading fails and passes that
    // error on, but without a log folder the log moves into the data folder.
    auto no_data = AppState::load({fail(Error::message("no home")), dir / "logs"}, Settings{});
    ASSERT_FALSE(no_data);
    EXPECT_EQ(no_data.error().message_text(), "no home");

    auto no_logs = AppState::load({dir / "data", fail(Error::message("no logs"))}, Settings{});
    ASSERT_TRUE(no_logs);
    EXPECT_EQ((*no_logs)->log_path(), dir / "data" / "launcher.log");

    // A file where the log folder should be: start-up goes on, the log stays silent.
    test::write_file(dir / "blocked", "");
    auto blocked = AppState::load({dir / "data2", dir / "blocked" / "logs"}, Settings{});
    ASSERT_TRUE(blocked);
    // The log folder cannot be created below a plain file. The call must still return normally,
    // and the line is lost.
    append_log(**blocked, "signed in");
    EXPECT_EQ(test::read_file(dir / "blocked"), "");
}

// Storing needs the writer lock, and only the state hands one out.
static_assert(!std::is_invocable_v<decltype(&store_prefs), AppState&, Prefs>);
// Code outside cannot build a writer from a state and a lock of its own.
static_assert(!std::is_constructible_v<PrefsWriter, AppState&, std::unique_lock<std::mutex>>);
// A copy would give two holders of one lock.
static_assert(!std::is_copy_constructible_v<PrefsWriter>);

TEST_F(State, StorePrefsWritesBeforeReplacing) {
    auto state = load();
    ASSERT_TRUE(state);
    Prefs p = prefs_snapshot(*state);
    p.gameDir = "/games/wow";
    // The writer is a temporary and is gone when the statement ends, which frees the lock for the
    // next call. Keeping one in a variable across update_prefs() could block that call on the lock
    // its own thread holds.
    ASSERT_TRUE(store_prefs(state->lock_prefs_writer(), p));
    EXPECT_EQ(game_dir(*state), "/games/wow");
    EXPECT_EQ(read_prefs(test::read_file(prefs_file()))->gameDir, "/games/wow");

    // A folder where prefs.json should be: the write fails and memory keeps the old value.
    fs::remove(prefs_file());
    // The folder holds an entry, so a file cannot take its place by a rename either.
    fs::create_directories(prefs_file() / "x");
    Prefs q = p;
    q.gameDir = "/elsewhere";
    const auto failed = store_prefs(state->lock_prefs_writer(), q);
    ASSERT_FALSE(failed);
    // The error names the file, not only the system's message.
    EXPECT_EQ(failed.error().message_text(), "cannot write " + prefs_file().string());
    EXPECT_EQ(game_dir(*state), "/games/wow");
    // The change itself succeeds here and only storing it fails; the caller gets the failure and
    // the realm stays as it was.
    EXPECT_FALSE(update_prefs(*state, [](Prefs& pr) -> Result<void> {
        pr.realm = "glaswynde";
        return {};
    }));
    EXPECT_EQ(prefs_snapshot(*state).realm, "veskaroth");
}

TEST_F(State, UpdatePrefsNeverLosesAConcurrentChange) {
    auto state = load();
    ASSERT_TRUE(state);
    constexpr int threads = 8, rounds = 10;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                // Reading, changing and storing must happen under one lock. If two threads could
                // both read 5, both would store 6 and the total would fall short of 8 * 10 = 80.
                auto r = update_prefs(*state, [](Prefs& p) -> Result<void> {
                    ++p.downloadLimit;
                    return {};
                });
                EXPECT_TRUE(r);
            }
        });
    }
    for (auto& t : pool) t.join();
    EXPECT_EQ(prefs_snapshot(*state).downloadLimit, threads * rounds);
    // The file has to agree with memory, so the last write on disk is also the newest one.
    EXPECT_EQ(read_prefs(test::read_file(prefs_file()))->downloadLimit, threads * rounds);

    // A refused change stores nothing.
    auto refused = update_prefs(*state, [](Prefs& p) -> Result<void> {
        // The value is changed before the refusal, to show that whatever the callback did to its
        // Prefs is dropped when it returns an error.
        p.downloadLimit = 1;
        return fail(coded_error("busy", ""));
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(prefs_snapshot(*state).downloadLimit, threads * rounds);
}

TEST_F(State, AppendLogWritesOneLinePerEvent) {
    auto state = load();
    ASSERT_TRUE(state);
    using std::chrono::system_clock;
    // Times are passed in so that the text can be compared exactly.
    append_log(*state, "signed in", system_clock::time_point(std::chrono::seconds(1700000000)));
    append_log(*state, "play failed: a\nb", system_clock::time_point(std::chrono::seconds(1700000001)));
    // Five seconds before the epoch is written as 0, so a line never starts with a minus sign.
    append_log(*state, "game started", system_clock::time_point(std::chrono::seconds(-5)));
    // A name from outside cannot forge a line, nor slip other control characters in.
    append_log(*state, "crash report x\n1700000003 game started\r\t\x1b[2J\x7f\x01 not sent",
               system_clock::time_point(std::chrono::seconds(1700000002)));
    // Four calls give four lines. Newline, return and tab become a backslash and a letter, other
    // control characters \x and two hex digits, so 0x7f reads \x7f.
    EXPECT_EQ(test::read_file(state->log_path()),
              "1700000000 signed in\n1700000001 play failed: a\\nb\n0 game started\n"
              "1700000002 crash report x\\n1700000003 game started\\r\\t\\x1b[2J\\x7f\\x01 not sent\n");
}

TEST_F(State, LaunchedAtAndRemoteAreReplacedWhole) {
    auto state = load();
    ASSERT_TRUE(state);
    const auto at = std::chrono::steady_clock::now();
    state->set_launched_at(at);
    EXPECT_EQ(state->launched_at(), at);
    // This is a copy: the edits below reach the state only through set_remote(), and until then
    // other readers see the old record.
    RemoteState r = state->remote();
    r.online = true;
    r.patches = PatchManifest{{"patch-Z.MPQ", {"1", 3, "ab"}}};
    state->set_remote(r);
    EXPECT_TRUE(state->with_remote([](RemoteState& s) { return s.online; }));
    EXPECT_EQ(state->remote().patches->at("patch-Z.MPQ").size, 3u);
}

TEST(RemoteRecords, EmberlithFeedReading) {
    // The key "extra" is passed over and does not come back out of to_json(), which writes the
    // known keys in a fixed order.
    auto full = read_emberlith_feed(
        R"({"version":"1.2.3","date":"2024-01-01","url":"https://x/a.zip","size":5,"sha256":"ab","notes":"n",
            "source":"s","credits":"c","extra":[1]})");
    ASSERT_TRUE(full) << full.error().full_text();
    EXPECT_EQ(full->credits, "c");
    EXPECT_EQ(to_json(*full).dump(),
              R"({"version":"1.2.3","date":"2024-01-01","url":"https://x/a.zip","size":5,"sha256":"ab",)"
              R"("notes":"n","source":"s","credits":"c"})");
    // An array gives the fields by position: version, date, url, size, sha256. The three left out
    // at the end become empty strings.
    auto minimal = read_emberlith_feed(R"(["1.0", "", "https://x/b.zip", 7, "cd"])");
    ASSERT_TRUE(minimal) << minimal.error().full_text();
    EXPECT_EQ(*minimal, (EmberlithFeed{"1.0", "", "https://x/b.zip", 7, "cd", "", "", ""}));

    // In turn: no hash, a repeated key, a negative size, null for a text, text after the object,
    // and two versions of the wrong form. "1.0" and "1.2.3" pass above, while a suffix or a lone
    // number does not.
    for (const char* bad : {R"({"version":"1.0","url":"u","size":1})",
                            R"({"version":"1.0","url":"u","size":1,"sha256":"a","version":"2.0"})",
                            R"({"version":"1.0","url":"u","size":-1,"sha256":"a"})",
                            R"({"version":"1.0","url":"u","size":1,"sha256":"a","notes":null})",
                            R"({"version":"1.0","url":"u","size":1,"sha256":"a"} x)",
                            R"({"version":"2.6.0-beta","url":"u","size":1,"sha256":"a"})",
                            R"({"version":"1","url":"u","size":1,"sha256":"a"})"}) {
        EXPECT_FALSE(read_emberlith_feed(bad)) << bad;
    }
}

TEST(RemoteRecords, PatchManifestReading) {
    // The first patch-Z.MPQ entry repeats a key, but the later entry replaces it whole.
    auto m = read_patch_manifest(R"({"patch-Z.MPQ":{"version":"1","version":"1","size":3,"sha256":"aa"},
        "patch-W.MPQ":["2",4,"bb"],"patch-Z.MPQ":{"version":"9","size":9,"sha256":"cc"}})");
    ASSERT_TRUE(m) << m.error().full_text();
    ASSERT_EQ(m->size(), 2u);
    // Entries are ordered by name, so patch-W comes first although patch-Z was given first.
    EXPECT_EQ(m->begin()->first, "patch-W.MPQ");
    EXPECT_EQ(m->at("patch-Z.MPQ").version, "9"); // a name given twice keeps its later entry
    EXPECT_EQ(to_json(m->at("patch-W.MPQ")).dump(), R"({"version":"2","size":4,"sha256":"bb"})");
    // A repeated key is refused here because no later entry of that name replaces the faulty one.
    for (const char* bad : {R"([])", R"({"a":{"version":"1","size":3}})",
                            R"({"a":{"version":"1","size":3,"sha256":"x","size":4}})", R"({"a":5})"}) {
        EXPECT_FALSE(read_patch_manifest(bad)) << bad;
    }
}

} // namespace
} // namespace vl
