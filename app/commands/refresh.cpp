#include "app/commands/refresh.hpp"

#include <malloc.h>

#include <exception>
#include <optional>

#include "app/login/api.hpp"
#include "app/net/endpoints.hpp"
#include "app/net/fetch.hpp"
#include "app/runtime/runtime.hpp"
#include "app/state/app_state.hpp"

namespace vl {

namespace {

// Signs out after the service refused `refused` (none: no token was found), unless a sign-in
// stored another token meanwhile.
void clear_account(AppState& state, Keychain& keychain, const std::optional<std::string>& refused) {
    auto writer = state.lock_prefs_writer();
    if (!forget_refused_token(writer, keychain, refused)) return;
    Prefs prefs = prefs_snapshot(state);
    prefs.signedInAs.reset();
    prefs.security.reset();
    (void)store_prefs(writer, prefs); // a failed store keeps the account; the next refresh retries
}

void check_account(AppContext& ctx) {
    if (!prefs_snapshot(ctx.state).signedInAs) return;
    auto token = read_token(ctx.keychain);
    if (!token) {
        clear_account(ctx.state, ctx.keychain, std::nullopt);
        return;
    }
    auto answer =
        api_post(ctx.state.settings(), nlohmann::json{{"token", *token}}, me_url(ctx.state.settings()));
    if (!answer) {
        if (answer.error().message_text() == "signedOut") clear_account(ctx.state, ctx.keychain, token);
        return;
    }
    auto writer = ctx.state.lock_prefs_writer();
    Prefs prefs = prefs_snapshot(ctx.state);
    const bool new_name =
        answer->username && !answer->username->empty() && *answer->username != prefs.signedInAs;
    const bool changed = answer->security != prefs.security || new_name;
    if (!changed) return;
    prefs.security = answer->security;
    if (answer->username && !answer->username->empty()) prefs.signedInAs = *answer->username;
    (void)store_prefs(writer, prefs);
}

const std::string* release_url(const LauncherFeed& feed, const std::string& channel) {
    if (auto it = feed.emberlith.find(channel); it != feed.emberlith.end()) return &it->second;
    if (auto it = feed.emberlith.find("stable"); it != feed.emberlith.end()) return &it->second;
    return nullptr;
}

} // namespace

void refresh_status(AppContext& ctx) {
    AppState& state = ctx.state;
    check_account(ctx);
    const std::string channel = prefs_snapshot(state).channel;

    std::optional<LauncherFeed> fetched_feed;
    if (auto text = fetch_text(state.settings(), launcher_feed_url(state.settings())))
        if (auto feed = read_feed(*text)) fetched_feed = std::move(*feed);
    const bool online = fetched_feed.has_value();
    LauncherFeed feed;
    if (fetched_feed) {
        feed = std::move(*fetched_feed);
    } else {
        feed = state.with_remote([](const RemoteState& remote) { return remote.feed; });
    }

    // An empty manifest is a manifest: only a failed fetch keeps the stored one.
    std::optional<PatchManifest> manifest;
    if (auto text = fetch_text(state.settings(), feed.patchesUrl + "manifest.json"))
        if (auto read = read_patch_manifest(*text)) manifest = std::move(*read);

    std::optional<EmberlithFeed> release;
    if (const std::string* url = release_url(feed, channel))
        if (auto text = fetch_text(state.settings(), *url))
            if (auto read = read_emberlith_feed(*text)) release = std::move(*read);

    // All four fields in one locked section; of overlapping refreshes the last to finish wins.
    state.with_remote([&](RemoteState& remote) {
        remote.online = online;
        if (online) remote.feed = std::move(feed);
        if (manifest) remote.patches = std::move(manifest);
        if (release)
            remote.emberlith = std::move(release);
        else if (online)
            remote.emberlith.reset();
    });
    // A feed of tens of thousands of files was read through a tree several times its size, and the
    // feed it replaces was dropped, all in small blocks that the allocator keeps for this thread:
    // without handing the free pages back, every worker that once read a large feed would hold
    // that much for good.
    ::malloc_trim(0);
}

LauncherStatus status_snapshot_task(AppContext& ctx) { return game_status(ctx.state); }

void run_pool_step(AppContext& ctx, const Reply& reply, std::function<void(const Reply&)> step) {
    ctx.runtime.spawn_blocking([reply, step = std::move(step)] {
        try {
            step(reply);
        } catch (const std::exception& e) {
            reply.fail_text(std::string("other|") + e.what());
        } catch (...) {
            reply.fail_text("other|the status could not be computed");
        }
    });
}

void status_command(AppContext& ctx, const Args& args, const Reply& reply) {
    if (args.flag(0)) refresh_status(ctx);
    run_pool_step(ctx, reply, [&ctx](const Reply& r) {
        // The status is gone before the answer leaves, so this thread is idle again by the time the
        // page can ask anew, and the next status reuses its memory.
        std::string answer = status_snapshot_task(ctx).serialize();
        r.ok_text(std::move(answer));
    });
}

} // namespace vl
