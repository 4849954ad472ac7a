#pragma once
// Checking that a folder holds the right game client, and finding candidate folders.
// Existence tests follow symbolic links; any error counts as "no".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_read.hpp"

namespace vl {

// The result of checking one folder.
struct GameCheck {
    std::string path; // the checked path as given (invalid UTF-8 replaced)
    bool ok = false;
    std::optional<std::string> locale; // the client language, e.g. "enUS"; only when ok
    // Why the folder failed: "missing", "noWow", "notWotlk" or "noLocale"; none when ok.
    std::optional<std::string> problem;

    bool operator==(const GameCheck&) const = default;
};

// {"path":…,"ok":…,"locale":…,"problem":…} in that order, none as null.
ojson to_json(const GameCheck& check);

// Whether the path is a folder / a regular file, following symbolic links.
bool is_dir_followed(const std::filesystem::path& path);
bool is_file_followed(const std::filesystem::path& path);

// Checks, in order: a folder ("missing"), Wow.exe ("noWow"), its file version 3.3.5.12340 when
// readable and Data/lichking.MPQ ("notWotlk"), a language folder ("noLocale"). Never fails.
GameCheck check_game_dir(const std::filesystem::path& folder);
// The byte-wise first four-byte name under Data that holds locale-<name>.MPQ; none without one.
std::optional<std::string> game_locale(const std::filesystem::path& folder);

// Candidate game folders: the explicit folders holding Wow.exe, then what a depth-2 walk of each
// root finds, without repeats (paths compared lower-cased, and one folder reached through links
// counts once), each checked with check_game_dir. The first path found is kept.
std::vector<GameCheck> search_games(const std::vector<std::filesystem::path>& roots,
                                    const std::vector<std::filesystem::path>& explicit_folders);
// Appends `folder` to `found` when it holds Wow.exe; otherwise walks its first 400 entries
// (skipping system folder names and dot folders) down to `depth` more levels.
void walk_for_games(const std::filesystem::path& folder, int depth,
                    std::vector<std::filesystem::path>& found);

// The paths of all entries of `folder` in listing order (files too); empty when unreadable.
std::vector<std::filesystem::path> subdirs(const std::filesystem::path& folder);
// A Windows prefix's drive_c, then each user's Desktop, Downloads and Documents: those that exist.
std::vector<std::filesystem::path> user_folders(const std::filesystem::path& drive_c);
// user_folders of base/rel for each relative path in order, in one list.
std::vector<std::filesystem::path> bottle_user_folders(const std::filesystem::path& base,
                                                       const std::vector<std::filesystem::path>& relative);

// Whether `ext` is exactly three bytes equal to `constant` with A-Z folded ("APP" vs "app").
bool ext_eq_ignore_case(std::string_view ext, std::string_view constant);

} // namespace vl
