#include <gtest/gtest.h>

#include "app/watch/game_match.hpp"
#include "app/watch/game_watcher.hpp"

namespace vl {
namespace {

using namespace std::chrono_literals;

TEST(GameMatch, TextsThatCountAsTheGame) {
    struct Case {
        std::string text;
        bool game;
    } cases[] = {
        {"Wow.exe", true},
        {"WOW.EXE", true},
        {"C:\\Games\\WoW\\WOW.EXE", true},
        {"/home/p/games/wow/Wow.exe", true},
        {"notwow.exe", true},
        {"\xFF\xFEWow.exe", true},       // undecodable bytes before the name
        {"ow.exe", false},
        {"Wow.exe ", false},
        {"Wow.exe.bak", false},
        {"Wow-64.exe", false},
        {"W\xC3\xB6w.exe", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_game_text(c.text), c.game) << c.text;
}

TEST(GameMatch, NameOrOneOfTheFirstThreeCommandEntries) {
    EXPECT_TRUE(is_game_process({"Wow.exe", {}}));
    EXPECT_TRUE(is_game_process({"wine64-preload", {"C:\\Games\\WOW.EXE"}}));
    EXPECT_TRUE(is_game_process({"wine", {"wine", "start", "c:\\wow\\wow.exe"}}));
    EXPECT_FALSE(is_game_process({"wine", {"wine", "start", "/unix", "c:\\wow\\wow.exe"}}));
    EXPECT_FALSE(any_game_process({{"bash", {"bash"}}, {"sleep", {"sleep", "30"}}}));
    EXPECT_TRUE(any_game_process({{"bash", {"bash"}}, {"x", {"Z:\\Wow.exe"}}}));
}

TEST(GameWatcherState, LaunchGraceIsFortySecondsExclusive) {
    const auto t0 = std::chrono::steady_clock::time_point{} + 1000s;
    EXPECT_FALSE(launch_is_recent(std::nullopt, t0));
    EXPECT_TRUE(launch_is_recent(t0, t0));
    EXPECT_TRUE(launch_is_recent(t0, t0 + 39s + 999ms));
    EXPECT_FALSE(launch_is_recent(t0, t0 + 40s));
}

TEST(GameWatcherState, OneChangePerTransitionAndCrashReportsOnlyAfterAFall) {
    std::atomic<bool> running{false};
    struct Step {
        bool found, recent;
        std::optional<bool> changed_to;
        bool crash;
        bool after;
    } steps[] = {
        {false, false, std::nullopt, false, false}, // nothing runs
        {false, true, true, false, true},           // just launched, no process yet
        {false, true, std::nullopt, false, true},
        {true, true, std::nullopt, false, true},    // the game's process shows up
        {true, false, std::nullopt, false, true},
        {false, false, false, true, false},         // the game ended
        {false, false, std::nullopt, false, false}, // no second event, no second run
        {true, false, true, false, true},           // started outside the launcher
        {true, false, std::nullopt, false, true},
        {false, true, std::nullopt, false, true},   // ended, but a launch is recent: still running
        {false, false, false, true, false},
    };
    int i = 0;
    for (const auto& s : steps) {
        const WatchOutcome out = settle_game_state(running, s.found, s.recent);
        EXPECT_EQ(out.changed_to, s.changed_to) << "step " << i;
        EXPECT_EQ(out.start_crash_reports, s.crash) << "step " << i;
        EXPECT_EQ(running.load(), s.after) << "step " << i;
        ++i;
    }
}

} // namespace
} // namespace vl
