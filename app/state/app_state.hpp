#pragma once
// The one record of application-wide state: where the launcher keeps its files, the preferences,
// the last service data, the instant of the last game start and the flags that commands share.
// Each mutex is held only to copy or replace its value; no request or file write happens under one.

#include "app/platform/settings.hpp"
#include "app/state/remote.hpp"
#include "core/error.hpp"
#include "core/prefs.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vl {

// The two folders the state is loaded from, each resolved or failed.
struct StateFolders {
    Result<std::filesystem::path> data;
    Result<std::filesystem::path> logs;
};

class AppState;

// Proof that its holder has the preferences' writer lock: the only way to store preferences, so
// no read-change-store sequence runs beside another one (or beside a sign-in, which holds it too).
class PrefsWriter {
public:
    PrefsWriter(PrefsWriter&&) = default;
    AppState& state() const { return *state_; }

private:
    friend class AppState;
    PrefsWriter(AppState& state, std::unique_lock<std::mutex> lock)
        : state_(&state), lock_(std::move(lock)) {}
    AppState* state_;
    std::unique_lock<std::mutex> lock_;
};

class AppState {
public:
    // Loads the state: the log folder (created; the data folder when it cannot be resolved),
    // prefs.json or the defaults, a new installId when the stored one is not 32 bytes, the
    // built-in feed for `settings`. Fails only when the data folder cannot be resolved.
    static Result<std::shared_ptr<AppState>> load(const StateFolders& folders, const Settings& settings);
    // The same with the XDG folders of the settings' identifier.
    static Result<std::shared_ptr<AppState>> load(const Settings& settings);

    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // The deployment settings the state was loaded with: the one copy every layer reads.
    const Settings& settings() const { return settings_; }
    // prefs.json in the data folder.
    const std::filesystem::path& prefs_path() const { return prefs_path_; }
    // A file beside prefs.json (crashes.json, reports.json).
    std::filesystem::path data_file(std::string_view name) const { return prefs_path_.parent_path() / name; }
    // launcher.log in the log folder (or the data folder).
    const std::filesystem::path& log_path() const { return log_path_; }

    // A copy of the service data.
    RemoteState remote() const;
    // Replaces the service data.
    void set_remote(RemoteState remote);
    // Runs `f` with the service data while holding its mutex (the status computation reads it
    // through its whole run; a refresh may read and replace in one step). No request inside.
    template <class F>
    decltype(auto) with_remote(F&& f) {
        std::lock_guard lock(remote_mutex_);
        return std::forward<F>(f)(remote_);
    }

    // When this launcher last started the game.
    std::optional<std::chrono::steady_clock::time_point> launched_at() const;
    void set_launched_at(std::chrono::steady_clock::time_point at);

    // Held around every read-change-store sequence of the preferences, so that two commands
    // never undo each other's change (update_prefs takes it); store_prefs needs it.
    PrefsWriter lock_prefs_writer() { return PrefsWriter(*this, std::unique_lock(prefs_writer_)); }

    std::atomic<bool> run_active{false};        // an update-and-launch run or a self-update install
    std::atomic<bool> game_running{false};      // the game is running
    std::atomic<bool> repair_requested{false};  // the player asked for a repair
    std::atomic<bool> crash_scan_active{false}; // a crash-report run is in progress
    std::atomic<bool> pause_requested{false};   // the player asked the downloads to pause

private:
    AppState() = default;
    friend Prefs prefs_snapshot(const AppState& state);
    friend std::optional<std::string> game_dir(const AppState& state);
    friend Result<void> store_prefs(const PrefsWriter& writer, Prefs prefs);

    Settings settings_;
    std::filesystem::path prefs_path_;
    std::filesystem::path log_path_;
    mutable std::mutex prefs_mutex_;
    Prefs prefs_;
    std::mutex prefs_writer_;
    mutable std::mutex remote_mutex_;
    RemoteState remote_;
    mutable std::mutex launched_mutex_;
    std::optional<std::chrono::steady_clock::time_point> launched_at_;
};

// The run flag taken for one run (an update-and-launch run, a self-update's installation): held
// from here until the guard goes, however the run ends. Not held when another run had it.
class RunFlagHold {
public:
    explicit RunFlagHold(AppState& state) : state_(state), held_(!state.run_active.exchange(true)) {}
    ~RunFlagHold() {
        if (held_) state_.run_active.store(false);
    }
    RunFlagHold(const RunFlagHold&) = delete;
    RunFlagHold& operator=(const RunFlagHold&) = delete;
    bool held() const { return held_; }

private:
    AppState& state_;
    bool held_;
};

// A copy of the preferences.
Prefs prefs_snapshot(const AppState& state);
// Writes prefs.json, then replaces the preferences in memory; on failure memory stays as it was
// and the error is "cannot write <prefs.json's path>" over the write's own. Only the holder of the
// writer lock may store.
Result<void> store_prefs(const PrefsWriter& writer, Prefs prefs);
// A copy of the preferences' gameDir.
std::optional<std::string> game_dir(const AppState& state);
// Under the writer lock: a snapshot, `change` applied to it, then store_prefs; gives the stored
// preferences. An error of `change` stores nothing.
Result<Prefs> update_prefs(AppState& state, const std::function<Result<void>(Prefs&)>& change);
// A command's answer to a failed store of the preferences: "other|" and the whole chain, so the
// player reads the file and why ("cannot write …/prefs.json: Is a directory"), a refused
// permission included.
std::string store_failure_text(const Error& error);
// Appends "<Unix seconds> <message>\n" to launcher.log, with the message's control characters
// escaped (a line feed as "\\n", others as "\\xHH"); never fails (errors are swallowed).
void append_log(const AppState& state, std::string_view message,
                std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

} // namespace vl
