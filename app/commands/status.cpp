#include "app/commands/status.hpp"

#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "core/client_files.hpp"
#include "core/digest_cache.hpp"
#include "core/ini.hpp"
#include "core/package.hpp"
#include "core/paths.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"

namespace vl {

namespace fs = std::filesystem;

namespace {

// The whole file as UTF-8 text; a file that cannot be read as such reads as empty.
std::string read_text_or_empty(const fs::path& path) { return read_utf8_file(path).value_or(""); }

std::string_view trim_quotes(std::string_view text) {
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return text;
}

// Whether one line of realmlist.wtf points at `host`: letter case, blanks and quotes are ignored
// here, unlike the realm name of Config.wtf, which must match exactly.
bool realmlist_matches(std::string_view text, std::string_view host) {
    const std::string want = unicode_lower(host);
    constexpr std::string_view kSet = "set realmlist";
    for (const auto& line : split_client_lines(text)) {
        const std::string lower = unicode_lower(trim_unicode(line));
        std::string_view rest = lower;
        if (!rest.starts_with(kSet)) continue;
        while (rest.starts_with(kSet)) rest.remove_prefix(kSet.size());
        if (trim_quotes(trim_unicode(rest)) == want) return true;
    }
    return false;
}

bool realm_is_visible(const RealmDef& realm, const Prefs& prefs) {
    const bool cleared = prefs.signedInAs.has_value() && prefs.security.has_value();
    if (realm.minSecurity != 0) return cleared && *prefs.security >= realm.minSecurity;
    return !realm.hidden;
}

const PatchFeed* manifest_entry(const std::optional<PatchManifest>& manifest, const std::string& name) {
    if (!manifest) return nullptr;
    auto it = manifest->find(name);
    return it == manifest->end() ? nullptr : &it->second;
}

// No manifest is not an empty manifest: without one, a patch that is present counts as current.
void add_patch_items(const fs::path& game, const RealmDef& realm, const std::vector<std::string>& names,
                     const std::optional<PatchManifest>& manifest, std::vector<PendingItem>& pending) {
    static const PatchManifest kEmpty;
    const PatchManifest& map = manifest ? *manifest : kEmpty;
    const PatchDigests digests = digests_of(map);
    for (const auto& name : names) {
        const fs::path in_data = game / "Data" / name;
        const fs::path aside = patches_dir(game) / name;
        if (contains_name(realm.patches, name)) {
            if (is_file_followed(in_data) && (!manifest || is_patch_current(in_data, &digests, name)))
                continue;
            if (is_file_followed(aside) && is_patch_current(aside, &digests, name)) {
                pending.push_back(new_pending_item("patchBack", name));
            } else if (auto it = map.find(name); it != map.end()) {
                PendingItem item = new_pending_item("patch", name);
                item.size = it->second.size;
                item.to = it->second.version;
                pending.push_back(std::move(item));
            }
        } else if (is_file_followed(in_data)) {
            pending.push_back(new_pending_item("patchAside", name));
        }
    }
}

// One outcome per path: the first wanted entry of a path is the one installed, and a path that a
// wanted entry targets is never set aside for another realm's entry of the same path.
void add_file_items(const fs::path& game, const RealmDef& realm, const LauncherFeed& feed,
                    const Settings& settings, WorkPlan& plan, std::vector<PendingItem>& pending) {
    const auto wanted = [&](const ManagedFile& file) {
        return !file.requiresEmberlith && (file.realms.empty() || contains_name(file.realms, realm.id));
    };
    // Each entry is judged once; the feed may list tens of thousands of files. The sets hold views
    // of the feed's own paths, which outlive them.
    std::vector<bool> usable(feed.files.size());
    std::unordered_set<std::string_view> wanted_paths(feed.files.size());
    for (std::size_t i = 0; i < feed.files.size(); ++i) {
        const ManagedFile& file = feed.files[i];
        if (!is_safe_managed_file(file, settings.service_origin)) continue;
        // The digest names the download: one that is not 64 hex digits is as unsafe as a path
        // that leaves the folder, and is left out so the other items and the launch go on.
        if (!is_sha256_hex(file.sha256)) {
            plan.bad_digests.push_back(file.path);
            continue;
        }
        usable[i] = true;
        if (wanted(file)) wanted_paths.insert(file.path);
    }
    std::unordered_set<std::string_view> decided(feed.files.size());
    for (std::size_t i = 0; i < feed.files.size(); ++i) {
        const ManagedFile& file = feed.files[i];
        if (!usable[i]) continue;
        const fs::path in_game = game / file.path;
        if (!wanted(file)) {
            if (wanted_paths.contains(file.path) || file.realms.empty()) continue;
            if (is_file_followed(in_game) && decided.insert(file.path).second)
                pending.push_back(new_pending_item("fileAside", file.path));
            continue;
        }
        if (!decided.insert(file.path).second) continue;
        // A digest that matches is a regular file's: no look at the path beforehand.
        if (verify_sha256(file, in_game)) continue;
        const fs::path aside = aside_files_dir(game) / file.path;
        if (is_file_followed(aside) && verify_sha256(file, aside)) {
            pending.push_back(new_pending_item("fileBack", file.path));
        } else {
            PendingItem item = new_pending_item("file", file.path);
            item.size = file.size;
            item.to = file.version;
            pending.push_back(std::move(item));
            plan.files.insert_or_assign(file.path, file);
        }
    }
}

// The graphics package, when the player wants it: a first installation, an update to a newer
// release or a repair when a release is known, unless the player holds the installed version; and
// the setup of every installation whose setup has not completed yet (a first installation's, or
// one that an earlier run left unfinished). It comes after the patches, whose data the setup
// reads, and before the managed files.
void add_package_items(const fs::path& game, bool wanted, const std::optional<EmberlithFeed>& release,
                       bool repair, std::vector<PendingItem>& pending) {
    if (!wanted) return;
    const auto installed = installed_version(game);
    // A release whose version cannot be read can neither be compared nor named.
    const auto latest = release ? parse_version(release->version) : std::nullopt;
    const bool held = installed && held_version(game) == installed;
    const bool install = latest && !held && (!installed || *installed < *latest || repair);
    if (install) {
        PendingItem item = new_pending_item("emberlith", "Emberlith");
        item.size = release->size;
        item.to = release->version;
        pending.push_back(std::move(item));
    }
    if (installed ? !setup_done(game) : install) pending.push_back(new_pending_item("setup", "Emberlith"));
}

void add_realmlist_item(const fs::path& game, const RealmDef& realm, const LauncherFeed& feed,
                        std::vector<PendingItem>& pending) {
    auto locale = game_locale(game);
    if (!locale) return;
    const std::string realmlist = read_text_or_empty(realmlist_path(game, *locale));
    const std::string config = read_text_or_empty(config_wtf_path(game));
    auto realm_name = read_config_value(config, "realmName");
    if (!realmlist_matches(realmlist, feed.realmlist) || !realm_name || *realm_name != realm.name)
        pending.push_back(new_pending_item("realmlist", realm.name));
}

std::string patch_state(const fs::path& game, const std::string& name,
                        const std::optional<PatchDigests>& digests) {
    const fs::path in_data = game / "Data" / name;
    const fs::path aside = patches_dir(game) / name;
    const PatchDigests* map = digests ? &*digests : nullptr;
    if (is_file_followed(in_data))
        return !map || is_patch_current(in_data, map, name) ? "active" : "outdated";
    if (is_file_followed(aside)) return !map || is_patch_current(aside, map, name) ? "aside" : "outdated";
    return "missing";
}

// Whether the renderer is on: an unreadable INI says no, a missing switch says yes.
bool renderer_enabled(const fs::path& game) {
    auto section = read_renderer_settings(game);
    if (!section) return false;
    auto it = section->find("PlainGame");
    if (it == section->end()) return true;
    return trim_unicode(it->second) != "1";
}

} // namespace

LauncherFeed visible_realms(const LauncherFeed& feed, const Prefs& prefs) {
    LauncherFeed copy = feed;
    copy.realms.clear();
    for (const auto& realm : feed.realms)
        if (realm_is_visible(realm, prefs)) copy.realms.push_back(realm);
    if (copy.realms.empty()) copy.realms = feed.realms;
    return copy;
}

Result<RealmDef> select_realm(const std::vector<RealmDef>& realms, std::string_view id) {
    if (realms.empty()) return fail(Error::message("the service's feed lists no realm"));
    for (const auto& realm : realms)
        if (realm.id == id) return realm;
    return realms.front();
}

namespace {

void fill_from_remote(LauncherStatus& status, const RemoteState& remote, const Settings& settings,
                      bool repair) {
    const DigestPass pass; // the pending list and the patch list read each file once
    const Prefs& prefs = status.prefs;
    if (prefs.gameDir) status.game = check_game_dir(fs::path(*prefs.gameDir));
    status.feed = visible_realms(remote.feed, prefs);
    // Patch names come from every realm of the feed, hidden ones too; the chosen realm only from
    // the visible ones. A feed without realms chooses none and so has no work to offer.
    auto chosen = select_realm(status.feed.realms, prefs.realm);
    const bool game_ok = status.game && status.game->ok;
    const auto patch_names = managed_patch_names(remote.feed.realms);

    if (game_ok && chosen) {
        const fs::path game(*prefs.gameDir);
        WorkPlan& plan = status.plan.emplace();
        plan.realm = *chosen;
        plan.manifest = remote.patches.value_or(PatchManifest{});
        plan.emberlith = remote.emberlith;
        if (chosen->managePatches)
            add_patch_items(game, *chosen, patch_names, remote.patches, status.pending);
        add_package_items(game, prefs.emberlith, remote.emberlith, repair, status.pending);
        add_file_items(game, *chosen, remote.feed, settings, plan, status.pending);
        add_realmlist_item(game, *chosen, status.feed, status.pending);
    }

    if (prefs.gameDir) {
        const fs::path game(*prefs.gameDir);
        if (auto version = installed_version(game)) status.emberlith.installed = fmt_version(*version);
        status.emberlith.enabled = renderer_enabled(game);
        status.emberlith.held = held_version(game).has_value();
    }

    if (game_ok) {
        const fs::path game(*prefs.gameDir);
        const auto digests =
            remote.patches ? std::optional<PatchDigests>(digests_of(*remote.patches)) : std::nullopt;
        for (const auto& name : patch_names) {
            PatchState patch;
            patch.name = name;
            for (const auto& realm : remote.feed.realms)
                if (contains_name(realm.patches, name)) patch.realms.push_back(realm.name);
            patch.state = patch_state(game, name, digests);
            if (const PatchFeed* entry = manifest_entry(remote.patches, name)) {
                patch.version = entry->version;
                patch.size = entry->size;
            }
            status.patches.push_back(std::move(patch));
        }
    }

    status.emberlith.available = remote.emberlith;
    status.online = remote.online;
}

} // namespace

LauncherStatus game_status(AppState& state) {
    LauncherStatus status;
    // The preferences are copied first, under their own lock; the service data's lock is then held
    // through the file reads and the hashing, so a refresh storing new data waits for it.
    status.prefs = prefs_snapshot(state);
    const bool repair = state.repair_requested.load();
    state.with_remote(
        [&](const RemoteState& remote) { fill_from_remote(status, remote, state.settings(), repair); });
    status.running = state.game_running.load();
    status.launcherVersion = std::string(kLauncherVersion);
    status.platform = std::string(kPlatform);
    return status;
}

void serialize_pending(JsonWriter& out, const std::vector<PendingItem>& items) {
    out.begin_array();
    for (const auto& item : items) {
        ojson j;
        j["kind"] = item.kind;
        j["name"] = item.name;
        j["size"] = item.size;
        j["from"] = optional_json(item.from);
        j["to"] = optional_json(item.to);
        out.value(j);
    }
    out.end_array();
}

void serialize_patches(JsonWriter& out, const std::vector<PatchState>& patches) {
    out.begin_array();
    for (const auto& patch : patches) {
        ojson j;
        j["name"] = patch.name;
        j["realms"] = patch.realms;
        j["state"] = patch.state;
        j["version"] = optional_json(patch.version);
        j["size"] = patch.size;
        out.value(j);
    }
    out.end_array();
}

ojson emberlith_to_json(const EmberlithStatus& status) {
    ojson j;
    j["installed"] = optional_json(status.installed);
    if (status.available) {
        const EmberlithFeed& f = *status.available;
        ojson a;
        a["version"] = f.version;
        a["date"] = f.date;
        a["url"] = f.url;
        a["size"] = f.size;
        a["sha256"] = f.sha256;
        a["notes"] = f.notes;
        a["source"] = f.source;
        a["credits"] = f.credits;
        j["available"] = std::move(a);
    } else {
        j["available"] = nullptr;
    }
    j["enabled"] = status.enabled;
    j["held"] = status.held;
    return j;
}

// Written a piece at a time: the feed and the pending list may hold tens of thousands of files.
std::string LauncherStatus::serialize() const {
    JsonWriter out;
    out.begin_object();
    out.key("prefs").value(prefs_to_json(prefs));
    out.key("game").value(game ? vl::to_json(*game) : ojson(nullptr));
    out.key("online").value(online);
    write_json(out.key("feed"), feed);
    out.key("emberlith").value(emberlith_to_json(emberlith));
    serialize_pending(out.key("pending"), pending);
    serialize_patches(out.key("patches"), patches);
    out.key("running").value(running);
    out.key("launcherVersion").value(launcherVersion);
    out.key("platform").value(platform);
    out.end_object();
    return std::move(out).take();
}

} // namespace vl
