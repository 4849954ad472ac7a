#pragma once
// The Emberlith graphics package's files in the game folder: its version, the launcher's records of
// it (installed and held versions, backups), and putting a new version in place with a backup and the
// carry-over of the player's INI settings.

#include <array>
#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace vl {

inline constexpr std::string_view kRendererDll = "Quennmist.dll";
inline constexpr std::string_view kProxyDll = "version.dll";
inline constexpr std::string_view kRegionsIni = "Quennmist-regions.ini";

// A four-part package version; parts a text leaves out are 0.
struct PackageVersion {
    std::array<std::uint32_t, 4> parts{};
    auto operator<=>(const PackageVersion&) const = default;
};

// One file of a new package: its relative path ("/" between parts) and its bytes.
struct PackageEntry {
    std::string name;
    std::string contents;
};

// A folder found by next_subdir_with_mtime, with its modification time.
struct SubdirWithMtime {
    std::filesystem::path path;
    std::chrono::system_clock::time_point modified{}; // the epoch when it cannot be read
};

// Two to four dotted unsigned 32-bit numbers (each may start with "+"), white space around allowed.
std::optional<PackageVersion> parse_version(std::string_view text);
// "a.b.c", or "a.b.c.d" when the fourth part is not 0.
std::string fmt_version(const PackageVersion& version);

// The installed version: none unless both DLLs are regular files; then the renderer DLL's product
// version, else `Veskaroth/emberlith.txt`, else 0.0.0.0.
std::optional<PackageVersion> installed_version(const std::filesystem::path& game_dir);
// The version the player holds (`Veskaroth/hold.txt`), or none.
std::optional<PackageVersion> held_version(const std::filesystem::path& game_dir);
// `Emberlith/settings/<name>` as UTF-8 text, or none.
std::optional<std::string> read_settings_file(const std::filesystem::path& game_dir, std::string_view name);
// `Veskaroth/backup` in the game folder (not created).
std::filesystem::path backup_dir(const std::filesystem::path& game_dir);

// `Emberlith/ setup-done`: left by the update-and-launch routine once this installation's setup
// has run and a preset chosen before it was applied. No package entry can write it (an entry's
// parts never begin with a blank); a first installation and the uninstall remove it.
std::filesystem::path setup_marker(const std::filesystem::path& game_dir);
// Whether the marker is there: the installation's setup has completed.
bool setup_done(const std::filesystem::path& game_dir);
// Leaves the marker (an empty file), creating its folder when needed.
Result<void> mark_setup_done(const std::filesystem::path& game_dir);

// Copies each named relative file from `from` to `to`, creating parent folders, in order.
Result<void> copy_files(const std::filesystem::path& from, const std::filesystem::path& to,
                        const std::vector<std::string>& names);
// Adds the paths relative to `root` of all files under `folder`, at any depth; links are not followed.
void list_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                std::vector<std::string>& out);
// Backslashes turned into "/", then leading "/" removed.
std::string normalize_rel_path(std::string_view text);
// The next entry of the listing that is itself a folder (links are not), or none at its end.
std::optional<SubdirWithMtime> next_subdir_with_mtime(std::filesystem::directory_iterator& listing);
// Whether an entry name belongs to the launcher itself ("veskaroth..." in any ASCII case).
bool has_product_prefix(std::string_view name);

// Puts a new package version into the game folder: backup of what it overwrites (when a version is
// installed; a first installation removes the setup marker instead), then each file whole through
// a temporary file: the plain files, the carried-over INI files, the version marker and the
// renderer DLL last, so an installation cut short never reads as the new version; an update cut
// short puts the replaced version back from the backup (which stays) and gives the error. Last,
// pruning to the two newest backups. True for a first installation. A name that is not a plain
// relative path is refused ("badPackage") before anything is touched.
Result<bool> install_package_files(const std::filesystem::path& game_dir,
                                   const std::vector<PackageEntry>& entries, const PackageVersion& version);

} // namespace vl
