#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/runtime/recording_sink.hpp"
#include "app/runtime/runtime.hpp"
#include "app/state/app_state.hpp"
#include "app/watch/game_match.hpp"
#include "app/watch/game_watcher.hpp"
#include "tests/support/temp_dir.hpp"

#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

extern char** environ;

namespace vl {
namespace {

using std::chrono_literals::operator""h;
using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;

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
        {"\xFF\xFEWow.exe", true}, // undecodable bytes before the name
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
        {true, true, std::nullopt, false, true}, // the game's process shows up
        {true, false, std::nullopt, false, true},
        {false, false, false, true, false},         // the game ended
        {false, false, std::nullopt, false, false}, // no second event, no second run
        {true, false, true, false, true},           // started outside the launcher
        {true, false, std::nullopt, false, true},
        {false, true, std::nullopt, false, true}, // ended, but a launch is recent: still running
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

// A watcher on a fake process table and a hand-moved clock.
struct WatchRig {
    std::atomic<bool> running{false};
    std::shared_ptr<FakeProcessSource> processes = std::make_shared<FakeProcessSource>();
    RecordingSink events;
    std::mutex launch_mutex;
    std::optional<std::chrono::steady_clock::time_point> launched;
    std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::time_point{} + 1h;
    std::vector<std::chrono::seconds> crash_runs;
    GameWatch watch;

    WatchRig() {
        watch.launched_at = [this] {
            std::lock_guard lock(launch_mutex);
            return launched;
        };
        watch.game_running = &running;
        watch.processes = processes;
        watch.events = &events;
        watch.start_crash_reports = [this](std::chrono::seconds delay) { crash_runs.push_back(delay); };
        watch.now = [this] { return clock; };
    }
    std::vector<std::string> game_events() const {
        std::vector<std::string> out;
        for (const auto& e : events.events_named("game")) out.push_back(e.payload);
        return out;
    }
    void passes(int n) {
        for (int i = 0; i < n; ++i) {
            watch_pass(watch);
            clock += kWatchPeriod;
        }
    }
};

const ProcessInfo kGame{"wine64-preloader", {"C:\\Games\\WoW\\WOW.EXE"}};
const ProcessInfo kShell{"bash", {"bash"}};

TEST(GameWatcher, LaunchWithoutAProcessFallsAfterTheGraceAndStartsOneCrashRun) {
    WatchRig rig;
    rig.processes->set({kShell});
    // The launch routine sets the flag and records the instant; it emits its own "game" true.
    rig.running = true;
    rig.launched = rig.clock;
    rig.passes(20); // 0 s .. 38 s: within the grace
    EXPECT_TRUE(rig.running);
    EXPECT_TRUE(rig.game_events().empty());
    rig.passes(5); // 40 s on: over
    EXPECT_FALSE(rig.running);
    EXPECT_EQ(rig.game_events(), std::vector<std::string>{"false"});
    EXPECT_EQ(rig.crash_runs, std::vector<std::chrono::seconds>{5s});
    EXPECT_EQ(rig.processes->refreshes(), 25);
}

TEST(GameWatcher, GameStartedOutsideTheLauncherAndEnding) {
    WatchRig rig;
    rig.processes->set({kShell});
    rig.passes(3);
    EXPECT_TRUE(rig.game_events().empty());
    rig.processes->set({kShell, kGame});
    rig.passes(4);
    EXPECT_EQ(rig.game_events(), std::vector<std::string>{"true"});
    EXPECT_TRUE(rig.crash_runs.empty());
    rig.processes->set({kShell});
    rig.passes(10);
    EXPECT_EQ(rig.game_events(), (std::vector<std::string>{"true", "false"}));
    EXPECT_EQ(rig.crash_runs.size(), 1u);
}

// The real process table, narrowed to the processes whose second command entry is `marker`: tests
// that run beside this one (a fake Wine started on a game folder's Wow.exe, another run of this
// suite) start processes that count as the game too.
class OwnProcesses final : public ProcessSource {
public:
    explicit OwnProcesses(std::string marker) : marker_(std::move(marker)) {}
    std::vector<ProcessInfo> refresh() override {
        std::vector<ProcessInfo> all = real_->refresh();
        std::erase_if(all,
                      [&](const ProcessInfo& p) { return p.command.size() < 2 || p.command[1] != marker_; });
        return all;
    }

private:
    std::unique_ptr<ProcessSource> real_ = make_proc_process_source();
    std::string marker_;
};

// Whether the process's command line already holds `arg`: until its exec is done, a child started
// with posix_spawn still shows the parent's.
bool command_line_holds(pid_t pid, const std::string& arg) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find(std::string(1, '\0') + arg + '\0') != std::string::npos;
}

TEST(GameWatcher, RealProcessTableCountsAProcessStartedAsTheGame) {
    WatchRig rig;
    // Thirty seconds and a fraction that no other process of the machine is likely to carry.
    const std::string seconds = "30." + std::to_string(getpid());
    rig.watch.processes = std::make_shared<OwnProcesses>(seconds);
    const char* argv[] = {"C:\\Games\\WoW\\WOW.EXE", seconds.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    struct Reap {
        pid_t pid;
        ~Reap() {
            if (pid <= 0) return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reap{pid};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!command_line_holds(pid, seconds) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(command_line_holds(pid, seconds));
    rig.passes(1);
    EXPECT_TRUE(rig.running);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    reap.pid = -1;
    rig.passes(1);
    EXPECT_FALSE(rig.running);
    EXPECT_EQ(rig.game_events(), (std::vector<std::string>{"true", "false"}));
    EXPECT_EQ(rig.crash_runs.size(), 1u);
}

TEST(GameWatcher, ApplicationWatcherUsesTheStatesLaunchInstantAndFlag) {
    test::TempDir home;
    auto state = AppState::load(StateFolders{home / "data", home / "logs"}, Settings{});
    ASSERT_TRUE(state) << state.error().full_text();
    RecordingSink events;
    std::vector<std::chrono::seconds> crash_runs;
    GameWatch watch = app_game_watch(
        *state, events, [&crash_runs](std::chrono::seconds delay) { crash_runs.push_back(delay); });
    // Another test may run a process named like the game meanwhile: keep this one's table empty.
    watch.processes = std::make_shared<FakeProcessSource>();
    (*state)->game_running = true;
    (*state)->set_launched_at(std::chrono::steady_clock::now());
    watch_pass(watch);
    EXPECT_TRUE((*state)->game_running);
    watch.now = [] { return std::chrono::steady_clock::now() + kLaunchGrace; };
    watch_pass(watch);
    EXPECT_FALSE((*state)->game_running);
    ASSERT_EQ(events.events_named("game").size(), 1u);
    EXPECT_EQ(events.events_named("game")[0].payload, "false");
    EXPECT_EQ(crash_runs, std::vector<std::chrono::seconds>{kCrashReportDelay});
}

} // namespace
} // namespace vl
