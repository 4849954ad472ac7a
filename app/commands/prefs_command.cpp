#include "app/commands/prefs_command.hpp"

#include "app/commands/refresh.hpp"
#include "app/commands/status.hpp"
#include "app/state/app_state.hpp"
#include "core/prefs.hpp"

namespace vl {

namespace {

// Merges the changes into the stored preferences and stores them; gives whether the channel changed.
std::expected<bool, std::string> merge_and_store(AppState& state, const nlohmann::json& changes) {
    // Overlapping changes of the preferences take turns, so none undoes another's.
    auto writer = state.lock_prefs_writer();
    const Prefs old = prefs_snapshot(state);
    ojson form = prefs_to_json(old);
    if (form.is_object() && changes.is_object())
        for (auto it = changes.begin(); it != changes.end(); ++it) form[it.key()] = ojson::parse(it->dump());

    auto merged = prefs_from_json(form);
    if (!merged) return std::unexpected("other|" + merged.error().full_text());
    Prefs prefs = std::move(*merged);
    // Another folder's cache has not been cleared for any realm yet.
    if (prefs.gameDir != old.gameDir) prefs.cacheClearedFor.reset();
    if (auto stored = store_prefs(writer, prefs); !stored)
        return std::unexpected(store_failure_text(stored.error()));
    return prefs.channel != old.channel;
}

} // namespace

std::expected<std::string, std::string> set_prefs(AppContext& ctx, const nlohmann::json& changes) {
    auto channel_changed = merge_and_store(ctx.state, changes);
    if (!channel_changed) return std::unexpected(std::move(channel_changed.error()));
    if (*channel_changed) refresh_status(ctx);
    return game_status(ctx.state).serialize();
}

void set_prefs_command(AppContext& ctx, const Args& args, const Reply& reply) {
    auto result = set_prefs(ctx, args.value(0));
    if (result)
        reply.ok_text(std::move(*result));
    else
        reply.fail_text(std::move(result.error()));
}

} // namespace vl
