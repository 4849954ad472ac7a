#pragma once
// The update-and-launch routine: brings the game client up to date with the service and, when
// asked, starts the game. `play` and `install_emberlith` run it through the run guard, so at most
// one run is active at a time.

#include "app/commands/context.hpp"
#include "app/commands/dispatch.hpp"
#include "app/state/app_state.hpp"
#include "core/error.hpp"
#include "core/records.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vl {

// Takes the run flag (or answers "busy|" without touching either flag), clears the pause flag,
// runs `routine` and releases the flag again, also when the routine throws. A failure other than
// a pause is logged as "play failed: " and the error chain. Gives none on success, else the
// page's error text.
std::optional<std::string> run_guard(AppState& state, bool launch,
                                     const std::function<Result<void>(bool)>& routine);
std::optional<std::string> run_guard(AppContext& ctx, bool launch);

// One run: refresh, check the game folder, carry out the pending work, tidy up, report "done";
// with `launch` also prepare the client and start the game. Blocks: run it on the blocking pool.
Result<void> play_routine(AppContext& ctx, bool launch);

// Switches the graphics package preference on, then runs the guard without launching. The
// preference is stored even when another run is active.
std::optional<std::string> install_emberlith(AppContext& ctx);

// Removes the cache unless it was already removed for the realm's cache stamp, and records the
// stamp. Fails only when the preferences cannot be stored.
Result<void> clear_cache_for_realm(AppState& state, const std::filesystem::path& game, const RealmDef& realm);

// What follows the renderer's settings of an installation whose setup has not completed:
// `preset` is the pending preset those settings took (none when there was none). It is cleared,
// then, when the setup ran in this run, the setup is marked done. When the stored preset is no
// longer `preset` (the player chose another one meanwhile) neither happens, so the next run
// applies the newer choice. Fails when the preferences or the marker cannot be written.
Result<void> finish_setup(AppState& state, const std::filesystem::path& game,
                          const std::optional<std::string>& preset, bool setup_ran);

// Sets the large-address-aware bit of <game>/Wow.exe when it is clear, logging the outcome. Never
// fails the launch.
void make_large_address_aware(const AppState& state, const std::filesystem::path& game);

// The command bodies.
void play_command(AppContext& ctx, const Args& args, const Reply& reply);
void install_emberlith_command(AppContext& ctx, const Args& args, const Reply& reply);
void pause_command(AppContext& ctx, const Args& args, const Reply& reply);

} // namespace vl
