#pragma once
// The launcher status: the one record from which the page draws its play screen, and the one place
// that derives the pending work items and the state of every managed patch.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/settings.hpp"
#include "app/state/app_state.hpp"
#include "app/state/remote.hpp"
#include "core/game_dir.hpp"
#include "core/patches.hpp"
#include "core/prefs.hpp"
#include "core/records.hpp"

namespace vl {

struct EmberlithStatus {
    std::optional<std::string> installed;   // the installed package version, as text
    std::optional<EmberlithFeed> available; // the release last fetched for the channel
    bool enabled = false;                   // the renderer is switched on
    bool held = false;                      // a version is pinned
};

struct PatchState {
    std::string name;
    std::vector<std::string> realms; // every feed realm (hidden ones too) that lists the patch
    std::string state;               // "active", "aside", "outdated" or "missing"
    std::optional<std::string> version;
    std::uint64_t size = 0;
};

// What one status computation decided for the update-and-launch routine, taken under the same lock
// as the pending list: a run carries out exactly these decisions and looks nothing up again.
struct WorkPlan {
    RealmDef realm;                           // the chosen realm among the visible ones
    PatchManifest manifest;                   // empty when none was ever fetched
    std::map<std::string, ManagedFile> files; // path -> the feed entry its "file" item installs
    std::optional<EmberlithFeed> emberlith;   // the release an "emberlith" item installs
    // Managed files left out because their digest is not 64 hex digits; the run logs them.
    std::vector<std::string> bad_digests;
};

struct LauncherStatus {
    Prefs prefs;
    std::optional<GameCheck> game;
    bool online = false;
    LauncherFeed feed; // realms filtered by visible_realms
    EmberlithStatus emberlith;
    std::vector<PendingItem> pending;
    std::vector<PatchState> patches;
    bool running = false;
    std::string launcherVersion;
    std::string platform;
    // The plan behind `pending`; none unless the game folder is ok and a realm was chosen. Never
    // written out.
    std::optional<WorkPlan> plan;

    // Compact JSON, keys in their fixed order, every absent value as null.
    std::string serialize() const;
};

// The two lists as JSON arrays, and the graphics package's state as a JSON object.
void serialize_pending(JsonWriter& out, const std::vector<PendingItem>& items);
void serialize_patches(JsonWriter& out, const std::vector<PatchState>& patches);
ojson emberlith_to_json(const EmberlithStatus& status);

// The launcher's own version, as the page shows it (defined in version.cpp).
extern const std::string_view kLauncherVersion;
// The system this build runs on, as the page reads it.
inline constexpr std::string_view kPlatform = "linux";

// A copy of `feed` holding only the realms the player may see; every realm when none is visible.
LauncherFeed visible_realms(const LauncherFeed& feed, const Prefs& prefs);
// The realm whose id equals `id`, else the first one. A feed without realms is refused with an
// error the page shows as "other|".
Result<RealmDef> select_realm(const std::vector<RealmDef>& realms, std::string_view id);

// Computes the status from the preferences, the service data and the game folder. Takes the
// preferences first, then holds the service data's lock through the file reads and the hashing,
// so a refresh storing new data waits for it. Never fails and changes nothing.
LauncherStatus game_status(AppState& state);

} // namespace vl
