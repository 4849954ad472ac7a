#pragma once
// The service data the launcher keeps in memory: the patch manifest, the launcher feed and the
// graphics package's release.

#include "core/error.hpp"
#include "core/json_read.hpp"
#include "core/patches.hpp"
#include "core/records.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

// One release of the graphics package (the whole document of a package feed URL).
struct EmberlithFeed {
    std::string version; // required
    std::string date;
    std::string url;        // required
    std::uint64_t size = 0; // required
    std::string sha256;     // required
    std::string notes;
    std::string source;
    std::string credits;

    bool operator==(const EmberlithFeed&) const = default;
};

// One entry of the patch manifest; every field is required.
struct PatchFeed {
    std::string version;
    std::uint64_t size = 0;
    std::string sha256;

    bool operator==(const PatchFeed&) const = default;
};

// Patch file name to its entry, ordered by name.
using PatchManifest = std::map<std::string, PatchFeed>;

struct RemoteState {
    std::optional<PatchManifest> patches;   // the last manifest fetched
    LauncherFeed feed;                      // the last feed fetched, or the built-in one
    std::optional<EmberlithFeed> emberlith; // the package release the last refresh left
    bool online = false;                    // whether the last refresh fetched the feed
};

// Strict readers (core/json_read.hpp rules).
Result<void> read_json(const JsonIn& in, EmberlithFeed& out);
Result<void> read_json(const JsonIn& in, PatchFeed& out);
// A package release from the text of its feed; a version that is not dotted numbers is refused.
Result<EmberlithFeed> read_emberlith_feed(std::string_view text);
// The manifest from the text of manifest.json: an object of PatchFeed; a name given twice keeps
// its later entry, and one refused entry refuses the whole document.
Result<PatchManifest> read_patch_manifest(std::string_view text);
// The manifest's SHA-256 digests by patch name.
PatchDigests digests_of(const PatchManifest& manifest);

// The records with their keys in field order.
ojson to_json(const EmberlithFeed& feed);
ojson to_json(const PatchFeed& patch);

} // namespace vl
