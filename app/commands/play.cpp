#include "app/commands/play.hpp"

#include "app/commands/builtin_settings.hpp"
#include "app/commands/emberlith_setup.hpp"
#include "app/commands/refresh.hpp"
#include "app/commands/runner.hpp"
#include "app/commands/status.hpp"
#include "app/commands/work_items.hpp"
#include "app/runtime/events.hpp"
#include "core/client_files.hpp"
#include "core/file_io.hpp"
#include "core/game_dir.hpp"
#include "core/ini.hpp"
#include "core/package.hpp"
#include "core/patches.hpp"
#include "core/pe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vl {
namespace fs = std::filesystem;

namespace {

// The operating system's message with its error number, as the log shows it.
std::string os_failure(int errnum) {
    return std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) + ")";
}

std::string os_failure(const Error& error) {
    const ErrorLink& link = error.chain().front();
    if (link.kind == ErrorLink::Kind::Io && link.raw_os_error) return os_failure(*link.raw_os_error);
    return error.full_text();
}

// The bit set, or the reason it could not be; none when it was set already.
std::optional<std::string> set_large_address_bit(const fs::path& wow, bool& changed) {
    const auto head = read_file_head(wow, 4096);
    if (!head) return os_failure(head.error());
    const auto word = pe_characteristics(*head);
    if (!word) return std::string("not a 32-bit Windows program");
    if (word->value & kLargeAddressAware) return std::nullopt;

    // Write only: the file must exist and keep its length; only the two bytes change.
    const auto out = open_regular_file(wow, O_WRONLY);
    if (!out) return os_failure(out.error());
    const auto value = static_cast<std::uint16_t>(word->value | kLargeAddressAware);
    const unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xff),
                                    static_cast<unsigned char>(value >> 8)};
    const ssize_t n = pwrite(out->get(), bytes, sizeof bytes, static_cast<off_t>(word->offset));
    if (n < 0) return os_failure(errno);
    if (n != static_cast<ssize_t>(sizeof bytes)) return os_failure(EIO);
    if (fsync(out->get()) != 0) return os_failure(errno);
    changed = true;
    return std::nullopt;
}

// Starts the game through the runner that its folder and the player's choice call for.
Result<void> start_game(const fs::path& game, const GameRunner& through) {
    const auto runner = find_runner(through.host, game, through.table);
    if (!runner) return fail(coded_error("noRunner", ""));
    auto pid = spawn_game(GameProcess{*runner, game});
    if (!pid) return fail(std::move(pid.error()));
    spawn_game_waiter(*pid);
    return {};
}

} // namespace

std::optional<std::string> run_guard(AppState& state, bool launch,
                                     const std::function<Result<void>(bool)>& routine) {
    const RunFlagHold hold(state);
    if (!hold.held()) return std::string("busy|");
    state.pause_requested.exchange(false);
    const Result<void> result = routine(launch);
    if (result) return std::nullopt;
    if (result.error().message_text() != "paused")
        append_log(state, "play failed: " + result.error().full_text());
    return error_text_for_ui(result.error());
}

std::optional<std::string> run_guard(AppContext& ctx, bool launch) {
    return run_guard(ctx.state, launch, [&ctx](bool l) { return play_routine(ctx, l); });
}

Result<void> play_routine(AppContext& ctx, bool launch) {
    AppState& state = ctx.state;
    refresh_status(ctx);

    // One preferences snapshot serves the whole run: the pending list is computed from it, so the
    // items and the launch always concern the same folder and realm. Only the pending preset is
    // read again, when it is written.
    LauncherStatus status = game_status(state);
    const Prefs& S = status.prefs;
    if (!S.gameDir) return fail(coded_error("noGame", ""));
    const fs::path game(*S.gameDir);
    if (!status.game || !status.game->ok) return fail(coded_error("notGame", *S.gameDir));
    const std::vector<PendingItem> items = std::move(status.pending);
    const std::size_t n = items.size();

    if (!items.empty() && state.game_running.load()) {
        if (launch) return fail(coded_error("gameRunning", ""));
        return {};
    }

    // The plan exists whenever the folder is ok, unless the feed has no realm to choose.
    if (!status.plan) return fail(select_realm(status.feed.realms, S.realm).error());
    const WorkPlan& plan = *status.plan;
    for (const auto& path : plan.bad_digests)
        append_log(state, "file skipped, its digest is not 64 hex digits: " + path);

    WorkFlags flags;
    WorkInputs inputs{ctx.runtime,
                      ctx.events,
                      state.pause_requested,
                      game,
                      status.game->locale.value_or("enUS"),
                      status.feed,
                      plan,
                      S.downloadLimit,
                      ctx.state.settings(),
                      0,
                      n,
                      state.repair_requested,
                      GameRunner{detect_game_host(game, S.startWith), host_runner_table(ctx.home)}};
    for (std::size_t i = 0; i < n; ++i) {
        const PendingItem& item = items[i];
        append_log(state, "step " + item.kind + " " + item.name);
        emit_progress(ctx.events, item.kind, item.name, 0, item.size, 0, i, n);
        inputs.index = i;
        if (auto r = run_work_item(item, inputs, flags); !r) return r;
    }

    if (flags.patches_changed || flags.realmlist_written) clear_cache(game);
    if (!plan.manifest.empty()) clean_patches(game, digests_of(plan.manifest));
    if (installed_version(game)) {
        const SettingPairs switches = {{"Enable", "1"}, {"PlainGame", S.emberlith ? "0" : "1"}};
        SettingPairs pairs = switches;
        // Until the installation's setup has completed, the preset the player chose is still owed
        // to it: the one stored now, which may have been chosen while this run was under way.
        // Afterwards the player's tuned values are never overwritten by it.
        const bool completing = !setup_done(game);
        const std::optional<std::string> preset =
            completing ? prefs_snapshot(state).pendingPreset : std::nullopt;
        if (preset) {
            for (auto& pair : preset_values(game, *preset, builtin_settings_documents()))
                pairs.push_back(std::move(pair));
            // A package's presets may name a key in two letter cases, name a switch, or hold a
            // value the file cannot keep: such a preset could never be written, and kept pending
            // it would fail every run.
            if (auto fits = check_renderer_settings(pairs); !fits) {
                append_log(state, "preset \"" + *preset + "\" dropped: " + fits.error().full_text());
                pairs = switches;
            }
        }
        if (auto r = write_renderer_settings(game, pairs); !r) return r;
        if (completing) {
            if (auto r = finish_setup(state, game, preset, flags.setup_completed); !r) return r;
        }
    }
    emit_progress(ctx.events, "done", "", 1, 1, 0, n, n);
    if (!launch) return {};

    emit_progress(ctx.events, "launch", "", 0, 0, 0, n, n);
    if (auto r = clear_cache_for_realm(state, game, plan.realm); !r) return r;
    if (auto r = set_account_name(game, S.accountName); !r) return r;
    make_large_address_aware(state, game);
    if (auto r = start_game(game, inputs.runner); !r) return r;

    state.set_launched_at(std::chrono::steady_clock::now());
    append_log(state, "game started");
    state.game_running.exchange(true);
    emit_game(ctx.events, true);
    return {};
}

std::optional<std::string> install_emberlith(AppContext& ctx) {
    const auto stored = update_prefs(ctx.state, [](Prefs& p) -> Result<void> {
        p.emberlith = true;
        return {};
    });
    if (!stored) return store_failure_text(stored.error());
    return run_guard(ctx, false);
}

Result<void> clear_cache_for_realm(AppState& state, const fs::path& game, const RealmDef& realm) {
    const std::optional<std::string> key = cache_key(realm.id, realm.cacheStamp);
    if (key && prefs_snapshot(state).cacheClearedFor == key) return {};
    if (!clear_cache(game)) return {};
    // Under the writer lock, so a concurrent change of other preferences is not undone.
    auto writer = state.lock_prefs_writer();
    Prefs p = prefs_snapshot(state);
    // The folder changed during the run: the key belongs to this run's folder, and recording it
    // would make the new folder's first launch skip its cache clear.
    if (p.gameDir != game.native()) return {};
    if (p.cacheClearedFor == key) return {};
    p.cacheClearedFor = key;
    return store_prefs(writer, std::move(p));
}

Result<void> finish_setup(AppState& state, const fs::path& game, const std::optional<std::string>& preset,
                          bool setup_ran) {
    // Under the writer lock, so that no choice lands between the check and the marker. One made
    // after the renderer's settings were written leaves both to the next run, which applies it.
    auto writer = state.lock_prefs_writer();
    Prefs p = prefs_snapshot(state);
    if (p.pendingPreset != preset) return {};
    if (preset) {
        p.pendingPreset.reset();
        if (auto r = store_prefs(writer, std::move(p)); !r) return r;
    }
    if (!setup_ran) return {};
    return mark_setup_done(game);
}

void make_large_address_aware(const AppState& state, const fs::path& game) {
    bool changed = false;
    if (const auto failure = set_large_address_bit(game / "Wow.exe", changed)) {
        append_log(state, "Wow.exe not made large address aware: " + *failure);
    } else if (changed) {
        append_log(state, "Wow.exe made large address aware (4 GB)");
    }
}

void play_command(AppContext& ctx, const Args& args, const Reply& reply) {
    if (const auto failure = run_guard(ctx, args.flag(0))) {
        reply.fail_text(*failure);
    } else {
        reply.ok_null();
    }
}

void install_emberlith_command(AppContext& ctx, const Args&, const Reply& reply) {
    if (const auto failure = install_emberlith(ctx)) {
        reply.fail_text(*failure);
    } else {
        reply.ok_null();
    }
}

void pause_command(AppContext& ctx, const Args&, const Reply& reply) {
    ctx.state.pause_requested.exchange(true);
    ctx.runtime.wake_sleepers(); // a download waiting out its rate limit
    reply.ok_null();
}

} // namespace vl
