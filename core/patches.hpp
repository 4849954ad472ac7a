#pragma once
// Rules about the realms' client patches and the service's managed files in the game folder:
// when a file counts as current, which managed files may be written, which patch names the
// launcher manages, the clean-up of stale set-aside patches and old downloads, and work items.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.hpp"

namespace vl {

// The patch manifest reduced to what these rules read: patch file name -> its expected SHA-256
// (hex, any case). Callers build it from the manifest's entries.
using PatchDigests = std::map<std::string, std::string>;

// Whether the patch at `path` is current: with a manifest entry for `name`, its SHA-256 must match
// (any letter case); without a manifest or an entry, the file only has to exist.
bool is_patch_current(const std::filesystem::path& path, const PatchDigests* manifest, std::string_view name);
// Whether the file at `path` has the record's SHA-256 (any letter case); false when unreadable.
bool verify_sha256(const ManagedFile& file, const std::filesystem::path& path);

// Removes set-aside patches that the manifest names but that no longer match it, and files in the
// download folder modified more than seven days before `now`. Removes files only; never fails.
void clean_patches(const std::filesystem::path& game, const PatchDigests& manifest,
                   std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Whether a managed file may be downloaded and written: a relative path without ":", ".."
// components, NUL or a forbidden (executable) extension, and a URL under `origin` + "/".
bool is_safe_managed_file(const ManagedFile& file, std::string_view origin);
// Whether the file name (after the last "/" or "\") has one of the 23 executable extensions.
bool has_forbidden_extension(std::string_view path);
// The sorted, unique patch names of the realms that manage their patches; names that are not a
// single plain file name (separators, "..", NUL) are left out, as they would leave the folder.
std::vector<std::string> managed_patch_names(const std::vector<RealmDef>& realms);

// One item of pending work on the game folder.
struct PendingItem {
    // "patch", "patchAside", "patchBack", "file", "fileAside", "fileBack" or "realmlist".
    std::string kind;
    std::string name;       // the patch's file name or the managed file's path
    std::uint64_t size = 0; // bytes to download; 0 when nothing is downloaded
    std::optional<std::string> from;
    std::optional<std::string> to;

    bool operator==(const PendingItem&) const = default;
};

// A work item with that kind and name, nothing to download and no from/to.
PendingItem new_pending_item(std::string_view kind, std::string_view name);

} // namespace vl
