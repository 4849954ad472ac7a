#include "app/watch/game_watcher.hpp"

namespace vl {

bool launch_is_recent(std::optional<std::chrono::steady_clock::time_point> launched_at,
                      std::chrono::steady_clock::time_point now) {
    return launched_at && now - *launched_at < kLaunchGrace;
}

WatchOutcome settle_game_state(std::atomic<bool>& game_running, bool found, bool recent) {
    WatchOutcome outcome;
    if (found) {
        if (!game_running.exchange(true)) outcome.changed_to = true;
        return outcome;
    }
    if (game_running.exchange(recent) != recent) {
        outcome.changed_to = recent;
        outcome.start_crash_reports = !recent;
    }
    return outcome;
}

} // namespace vl
