/*
 * Tests the steps around one play run against a real AppState whose data, logs and game folder lie
 * in a temporary folder. The fixture first stores the game folder in the preferences; a test then
 * calls a step directly and looks at what it left behind: the run flags, the preferences, the
 * game's files or the log. run_guard wraps a routine and turns its failure into an answer text.
 * The other steps get the game folder as an argument, which need not match the stored one.
 */
#include "app/commands/play.hpp"

#include "app/state/app_state.hpp"
#include "core/pe.hpp"
#include "synth/pe_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>

namespace vl {
namespace {
namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

class PlaySteps : public ::testing::Test {
protected:
    void SetUp() override {
        auto loaded = AppState::load(StateFolders{dir / "data", dir / "logs"}, Settings{});
        ASSERT_TRUE(loaded.has_value());
        state = *loaded;
        Prefs prefs = prefs_snapshot(*state);
        prefs.gameDir = game.string();
        // The snapshot above is a separate object, so the state sees the new folder only through
        // this store. The writer lock is taken for this one call, and tests can take it again.
        ASSERT_TRUE(store_prefs(state->lock_prefs_writer(), prefs).has_value());
    }

    // The log's messages, without their time stamps.
    std::vector<std::string> log_lines() const {
        // No log file counts as no messages, so a test can expect an empty list without anything
        // having been logged.
        std::vector<std::string> out;
        if (!fs::exists(state->log_path())) return out;
        const std::string text = read_file(state->log_path());
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            // The message begins after the line's first space, which works as long as the time
            // stamp holds no space itself.
            out.push_back(line.substr(line.find(' ') + 1));
            start = end + 1;
        }
        return out;
    }

    // Declared first because game and state are built from it, and destroyed last, so the folder
    // outlives the state that writes into it.
    test::TempDir dir;
    fs::path game = dir / "Game";
    std::shared_ptr<AppState> state;
};

TEST_F(PlaySteps, GuardReleasesWhatItTookAndLogsFailures) {
    // A pause request left from before must not stop the new run: the guard has to clear it before
    // it calls the routine.
    state->pause_requested = true;
    bool saw_flags = false;
    auto answer = run_guard(*state, true, [&](bool launch) -> Result<void> {
        saw_flags = launch && state->run_active.load() && !state->pause_requested.load();
        return fail(Error::message("outer").context("context"));
    });
    EXPECT_TRUE(saw_flags);
    EXPECT_FALSE(state->run_active.load());
    // The answer is a code, a bar and a detail. An error without a code of its own gets "other",
    // and its context stands before the message.
    EXPECT_EQ(answer, "other|context: outer");

    answer = run_guard(*state, false,
                       [](bool) -> Result<void> { return fail(coded_error("damaged", "patch-Z.MPQ")); });
    EXPECT_EQ(answer, "damaged|patch-Z.MPQ");
    // A pause is no failure worth a log line; a Coded error logs its code alone.
    answer = run_guard(*state, false, [](bool) -> Result<void> { return fail(coded_error("paused", "")); });
    EXPECT_EQ(answer, "paused|");
    EXPECT_EQ(run_guard(*state, false, [](bool) -> Result<void> { return {}; }), std::nullopt);
    // Four runs leave two lines: the pause and the success add none, and "damaged" appears without
    // its file name.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"play failed: context: outer", "play failed: damaged"}));
}

TEST_F(PlaySteps, BusyTouchesNeitherFlag) {
    state->run_active = true;
    state->pause_requested = true;
    bool ran = false;
    // The flags belong to the run already in progress. Clearing run_active here would let a third
    // run start beside it, and clearing pause_requested would lose the player's pause.
    EXPECT_EQ(run_guard(*state, true,
                        [&](bool) -> Result<void> {
                            ran = true;
                            return {};
                        }),
              "busy|");
    EXPECT_FALSE(ran);
    EXPECT_TRUE(state->run_active.load());
    EXPECT_TRUE(state->pause_requested.load());
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(PlaySteps, GuardReleasesTheFlagWhenTheRoutineThrows) {
    EXPECT_THROW(run_guard(*state, true, [](bool) -> Result<void> { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    // Without the release on the way out of the exception, each later run would be answered with
    // "busy|".
    EXPECT_FALSE(state->run_active.load());
}

// Builds a realm with a fixed id, so that only the stamp varies. Id and stamp together make the
// recorded key: "7" gives "veskaroth:7".
RealmDef realm_with(std::string stamp) {
    RealmDef r;
    r.id = "veskaroth";
    r.name = "Veskaroth";
    r.cacheStamp = std::move(stamp);
    return r;
}

TEST_F(PlaySteps, CacheIsClearedOncePerStamp) {
    write_file(game / "Cache/WDB/a.wdb", "x");
    ASSERT_TRUE(clear_cache_for_realm(*state, game, realm_with("7")).has_value());
    // Only one nested file was made, yet the whole Cache folder has to go.
    EXPECT_FALSE(fs::exists(game / "Cache"));
    EXPECT_EQ(prefs_snapshot(*state).cacheClearedFor, "veskaroth:7");

    // Already cleared for this stamp: the cache stays and nothing is stored.
    write_file(game / "Cache/WDB/a.wdb", "x");
    ASSERT_TRUE(clear_cache_for_realm(*state, game, realm_with("7")).has_value());
    EXPECT_TRUE(fs::exists(game / "Cache/WDB/a.wdb"));

    // A new stamp clears again.
    ASSERT_TRUE(clear_cache_for_realm(*state, game, realm_with("8")).has_value());
    EXPECT_FALSE(fs::exists(game / "Cache"));
    EXPECT_EQ(prefs_snapshot(*state).cacheClearedFor, "veskaroth:8");
}

TEST_F(PlaySteps, ARealmWithoutStampClearsEveryTimeAndRecordsNothing) {
    // Starts from an old key, so the first pass of the loop has something to erase and the second
    // finds it already gone.
    auto p = prefs_snapshot(*state);
    p.cacheClearedFor = "veskaroth:old";
    ASSERT_TRUE(store_prefs(state->lock_prefs_writer(), p).has_value());
    for (int i = 0; i < 2; ++i) {
        write_file(game / "Cache/x", "x");
        ASSERT_TRUE(clear_cache_for_realm(*state, game, realm_with("")).has_value());
        EXPECT_FALSE(fs::exists(game / "Cache"));
        EXPECT_EQ(prefs_snapshot(*state).cacheClearedFor, std::nullopt);
    }
    // Unchanged key: the file is not written again.
    const auto before = fs::last_write_time(state->prefs_path());
    // Setting the time back an hour makes a rewrite visible even where the file system's time
    // stamps are coarse. No Cache folder is left at this point either, so the call below also
    // shows that a missing one is no failure.
    fs::last_write_time(state->prefs_path(), before - std::chrono::hours(1));
    ASSERT_TRUE(clear_cache_for_realm(*state, game, realm_with("")).has_value());
    EXPECT_EQ(fs::last_write_time(state->prefs_path()), before - std::chrono::hours(1));
}

// The player picked another folder while the run worked: the old folder's cache is cleared for its
// launch, but its key is not recorded in the new folder's preferences.
TEST_F(PlaySteps, AFolderChangeDuringTheRunRecordsNoKey) {
    Prefs prefs = prefs_snapshot(*state);
    prefs.gameDir = (dir / "Other").string();
    ASSERT_TRUE(store_prefs(state->lock_prefs_writer(), prefs).has_value());
    write_file(game / "Cache/x", "x");
    ASSERT_TRUE(clear_cache_for_realm(*state, game, realm_with("7")).has_value());
    EXPECT_FALSE(fs::exists(game / "Cache"));
    EXPECT_EQ(prefs_snapshot(*state).cacheClearedFor, std::nullopt);
}

TEST_F(PlaySteps, AFailedStoreFailsTheStep) {
    write_file(game / "Cache/x", "x");
    fs::remove_all(dir / "data");
    // The store cannot replace a folder with its file, so the step fails and the key must not
    // appear in memory either; otherwise the next run would skip a clearing that was never
    // recorded on disk.
    fs::create_directories(state->prefs_path()); // a folder where prefs.json goes
    const auto r = clear_cache_for_realm(*state, game, realm_with("9"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(prefs_snapshot(*state).cacheClearedFor, std::nullopt);
}

// After the renderer's settings of an installation being completed: the preset they took is
// cleared and the setup marked done, unless the player chose another preset since.
TEST_F(PlaySteps, FinishingTheSetupNeverLeavesANewerChoiceBehindTheMarker) {
    using Preset = std::optional<std::string>;
    // Two separate rules: the stored preset is cleared when it equals the written one, whether or
    // not the setup ran; the marker needs that equality and a setup that ran. So "balanced"
    // against "balanced" without a setup ends with no preset and no marker, while "performance"
    // against "balanced" keeps "performance" and leaves the setup to be done again.
    const struct {
        const char* what;
        Preset stored;  // the preference when the run finishes
        Preset written; // what the renderer's settings took
        bool setup_ran;
        Preset stored_after;
        bool marked;
    } table[] = {
        {"the preset written is used up", "balanced", "balanced", true, std::nullopt, true},
        {"no preset at all", std::nullopt, std::nullopt, true, std::nullopt, true},
        {"the setup did not run in this run", "balanced", "balanced", false, std::nullopt, false},
        {"another preset chosen after the write", "performance", "balanced", true, "performance", false},
        {"a preset chosen after a write without one", "ultra", std::nullopt, true, "ultra", false},
        {"the preset withdrawn after the write", std::nullopt, "balanced", true, std::nullopt, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        // Removes the marker of the row before, which would otherwise count for this one.
        fs::remove_all(game / "Emberlith");
        ASSERT_TRUE(update_prefs(*state, [&](Prefs& p) -> Result<void> {
            p.pendingPreset = row.stored;
            return {};
        }));
        ASSERT_TRUE(finish_setup(*state, game, row.written, row.setup_ran).has_value());
        EXPECT_EQ(prefs_snapshot(*state).pendingPreset, row.stored_after);
        // Read back from disk as well, since a change held only in memory would be lost at the
        // next start.
        EXPECT_EQ(read_prefs(read_file(state->prefs_path()))->pendingPreset, row.stored_after);
        EXPECT_EQ(fs::is_regular_file(game / "Emberlith/ setup-done"), row.marked);
    }
}

TEST_F(PlaySteps, LargeAddressAwareChangesExactlyTwoBytes) {
    synth::write_pe(game / "Wow.exe", synth::PeSpec{.characteristics = 0x0102});
    const std::string before = read_file(game / "Wow.exe");
    make_large_address_aware(*state, game);
    const std::string after = read_file(game / "Wow.exe");
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) changed.push_back(i);
    }
    const auto word = pe_characteristics(before);
    ASSERT_TRUE(word.has_value());
    // The word is stored low byte first and only its low byte changes, from 0x02 to 0x22, so a
    // single offset differs: that of the word itself.
    ASSERT_EQ(changed, std::vector<std::size_t>{word->offset});
    // Large address aware is bit 0x20 of the characteristics: 0x0102 | 0x20 = 0x0122. The other
    // bits stay.
    EXPECT_EQ(pe_characteristics(after)->value, 0x0122);
    EXPECT_EQ(log_lines(), std::vector<std::string>{"Wow.exe made large address aware (4 GB)"});

    // Already set: nothing written, nothing logged.
    fs::last_write_time(game / "Wow.exe", fs::file_time_type{});
    make_large_address_aware(*state, game);
    EXPECT_EQ(fs::last_write_time(game / "Wow.exe"), fs::file_time_type{});
    EXPECT_EQ(log_lines().size(), 1u);
}

TEST_F(PlaySteps, LargeAddressAwareFailuresAreLoggedOnly) {
    make_large_address_aware(*state, game); // no Wow.exe: nothing is created
    EXPECT_FALSE(fs::exists(game / "Wow.exe"));
    // 0x8664 is the machine type of 64-bit x86, so the header can be read but the file is refused.
    synth::write_pe(game / "Wow.exe", synth::PeSpec{.machine = 0x8664});
    make_large_address_aware(*state, game);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               "Wow.exe not made large address aware: No such file or directory (os error 2)",
                               "Wow.exe not made large address aware: not a 32-bit Windows program"}));
}

} // namespace
} // namespace vl
