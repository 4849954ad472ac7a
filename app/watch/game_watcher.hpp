#pragma once
// The game watcher: every 2 seconds it decides from the process table (and the grace period after
// a launch) whether the game runs, tells the page about each change and starts a crash-report run
// each time the game stops.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/process_list.hpp"
#include "app/runtime/bridge.hpp"

namespace vl {

inline constexpr std::chrono::seconds kWatchPeriod{2};
inline constexpr std::chrono::seconds kLaunchGrace{40};
inline constexpr std::chrono::seconds kCrashReportDelay{5};

// A launch counts as recent for 40 seconds, so the state stays "running" until the game's own
// process shows up.
bool launch_is_recent(std::optional<std::chrono::steady_clock::time_point> launched_at,
                      std::chrono::steady_clock::time_point now);

struct WatchOutcome {
    std::optional<bool> changed_to; // the new state, when it differs from the old one
    bool start_crash_reports = false;
};

// Stores this pass's finding in `game_running` and says what follows from the change. Without a
// game process the state becomes `recent`, not simply false.
WatchOutcome settle_game_state(std::atomic<bool>& game_running, bool found, bool recent);

// What one pass reaches. Every member is called from the watcher's thread.
struct GameWatch {
    // Reads the instant of the last launch under its mutex and releases it before the scan.
    std::function<std::optional<std::chrono::steady_clock::time_point>()> launched_at;
    std::atomic<bool>* game_running = nullptr;
    std::shared_ptr<ProcessSource> processes; // the watcher's own process list
    EventSink* events = nullptr;
    // Starts a detached crash-report run that waits `delay` first; the watcher does not wait for it.
    std::function<void(std::chrono::seconds delay)> start_crash_reports;
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// One pass: the grace test, a fresh process table, the new state, its event and crash-report run.
void watch_pass(GameWatch& watch);

// The watcher's thread body: a pass, then 2 seconds of sleep, for the rest of the program's life.
[[noreturn]] void watch_game(GameWatch watch);

// Starts `watch_game` on a detached thread: it never returns, and exit never waits for it.
void start_game_watcher(GameWatch watch);

class AppState;

// The watcher of the application: its state's flag and launch instant, the Linux process table,
// "game" events to `events`; `start_crash_reports` starts the crash-report runs.
GameWatch app_game_watch(std::shared_ptr<AppState> state, EventSink& events,
                         std::function<void(std::chrono::seconds delay)> start_crash_reports);

} // namespace vl
