/*
 * Keeps one shared running flag in step with the process table and the last launch, and reports
 * only its changes. app_game_watch gathers what a pass needs, start_game_watcher hands it to a
 * detached thread, and each pass there settles the flag before it sends anything.
 */
#include "app/watch/game_watcher.hpp"

#include <thread>

#include "app/runtime/events.hpp"
#include "app/state/app_state.hpp"
#include "app/watch/game_match.hpp"

namespace vl {

bool launch_is_recent(std::optional<std::chrono::steady_clock::time_point> launched_at,
                      std::chrono::steady_clock::time_point now) {
    // No launch at all is not recent, nor is one exactly 40 seconds old.
    return launched_at && now - *launched_at < kLaunchGrace;
}

WatchOutcome settle_game_state(std::atomic<bool>& game_running, bool found, bool recent) {
    WatchOutcome outcome;
    if (found) {
        // exchange returns the old value, so a running game is reported once, not on every pass.
        if (!game_running.exchange(true)) outcome.changed_to = true;
        return outcome;
    }
    // With no process found, a set flag stays set 10 seconds after a launch and falls at 40; only
    // that fall starts crash reports.
    if (game_running.exchange(recent) != recent) {
        outcome.changed_to = recent;
        outcome.start_crash_reports = !recent;
    }
    return outcome;
}

void watch_pass(GameWatch& watch) {
    const bool recent = launch_is_recent(watch.launched_at(), watch.now());
    const bool found = any_game_process(watch.processes->refresh());
    const WatchOutcome outcome = settle_game_state(*watch.game_running, found, recent);
    if (outcome.changed_to) emit_game(*watch.events, *outcome.changed_to);
    if (outcome.start_crash_reports) watch.start_crash_reports(kCrashReportDelay);
}

void watch_game(GameWatch watch) {
    for (;;) {
        watch_pass(watch);
        std::this_thread::sleep_for(kWatchPeriod);
    }
}

void start_game_watcher(GameWatch watch) { std::thread(watch_game, std::move(watch)).detach(); }

GameWatch app_game_watch(std::shared_ptr<AppState> state, EventSink& events,
                         std::function<void(std::chrono::seconds delay)> start_crash_reports) {
    GameWatch watch;
    watch.launched_at = [state] { return state->launched_at(); };
    // The raw pointer stays valid because the launched_at callback above shares ownership of the
    // state. events has no such owner and must outlive the watcher.
    watch.game_running = &state->game_running;
    watch.processes = make_proc_process_source();
    watch.events = &events;
    watch.start_crash_reports = std::move(start_crash_reports);
    return watch;
}

} // namespace vl
