#pragma once
// The game watcher: every 2 seconds it decides from the process table (and the grace period after
// a launch) whether the game runs, tells the page about each change and starts a crash-report run
// each time the game stops.

#include <atomic>
#include <chrono>
#include <optional>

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

} // namespace vl
