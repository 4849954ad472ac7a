/*
 * Looks for a newer launcher and, on request, downloads, verifies and installs it and restarts
 * into it, each step running only if the one before succeeded. A mere check does not take the run
 * flag. Progress goes out through the event sink, and the command turns the outcome into the
 * page's reply.
 */
#include "app/commands/launcher_update.hpp"

#include "app/commands/status.hpp"
#include "app/net/endpoints.hpp"
#include "app/runtime/events.hpp"
#include "app/state/app_state.hpp"
#include "app/update/package_managed.hpp"
#include "app/update/updater.hpp"

namespace vl {

std::expected<std::optional<std::string>, std::string> launcher_update(AppContext& ctx, bool install) {
    if (package_managed(ctx.self_update.executable))
        return std::unexpected("other|" + std::string(kPackageManagedMessage));
    const Settings& settings = ctx.state.settings();
    const std::string endpoint = update_manifest_url(settings, prefs_snapshot(ctx.state).channel);
    UpdaterOptions options;
    options.settings = settings;
    options.public_key = settings.update_public_key;
    options.executable = ctx.self_update.executable;
    options.download = ctx.self_update.download;

    auto checked = check_for_update(endpoint, kLauncherVersion, options);
    if (!checked) return std::unexpected("other|" + checked.error().full_text());
    if (!*checked) return std::optional<std::string>();
    // This refers into the check's result, which therefore has to outlive the installation.
    const UpdateManifest& update = **checked;
    if (!install) return std::optional<std::string>(update.version);

    // The run flag is held through the installation and let go before the restart.
    const auto installed = [&]() -> std::expected<void, std::string> {
        const RunFlagHold hold(ctx.state);
        if (!hold.held()) return std::unexpected(std::string("busy|"));
        append_log(ctx.state, "launcher update to " + update.version);
        // The callback is given the size of each chunk, not a running total: chunks of 100 and 50
        // bytes are reported as 100, then 150.
        std::uint64_t received = 0;
        auto staged = download_update(update, options, [&](std::uint64_t chunk, std::uint64_t total) {
            received += chunk;
            emit_progress(ctx.events, "launcher", update.version, received, total, 0, 0, 1);
        });
        // Installing depends on this result, so a failed download or verification leaves the
        // installed program untouched.
        Result<void> done = staged ? verify_update(*staged, update, options) : fail(std::move(staged.error()));
        if (done) done = install_update(*staged, options);
        if (!done) return std::unexpected("other|" + done.error().full_text());
        return {};
    }();
    if (!installed) return std::unexpected(installed.error());

    if (!ctx.self_update.restart)
        return std::unexpected(
            std::string("other|the update is installed; start the launcher again to use it"));
    // Control comes back only if the restart failed, hence an error from here on although the
    // update is in place.
    const Error failure = ctx.self_update.restart(options.executable);
    return std::unexpected("other|the update is installed but the launcher could not restart: " +
                           failure.full_text());
}

void launcher_update_command(AppContext& ctx, const Args& args, const Reply& reply) {
    const auto result = launcher_update(ctx, args.flag(0));
    // Three answers are possible: the error text, the offered version, or null when nothing newer
    // exists.
    if (!result)
        reply.fail_text(result.error());
    else if (*result)
        reply.ok(ojson(**result));
    else
        reply.ok_null();
}

} // namespace vl
