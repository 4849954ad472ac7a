#pragma once
// Commands `find_games` and `check_game`: which folders the game search gets, and what a picked
// folder is checked as.

#include <filesystem>
#include <optional>
#include <vector>

#include "app/commands/context.hpp"
#include "app/commands/dispatch.hpp"
#include "core/game_dir.hpp"

namespace vl {

struct SearchFolders {
    std::vector<std::filesystem::path> roots;            // each walked for game folders
    std::vector<std::filesystem::path> explicit_folders; // each taken without a walk
};

// The folders `find_games` searches: the stored game folder, then the player's folders and the
// Windows drives of the Wine prefixes and CrossOver bottles under `home` that exist.
SearchFolders find_games_folders(const std::optional<std::string>& game_dir,
                                 const std::optional<std::filesystem::path>& home);
// The blocking-pool step of `find_games`.
std::vector<GameCheck> find_games_task(const SearchFolders& folders);
// The first check whose `ok` is true.
std::optional<GameCheck> first_ok_check(const std::vector<GameCheck>& checks);
// The check of a folder the player picked: the game inside an application bundle, the folder of a
// picked Wow.exe, or the picked folder itself.
GameCheck check_picked_game(const std::filesystem::path& picked);

void find_games_command(AppContext& ctx, const Args& args, const Reply& reply);
void check_game_command(AppContext& ctx, const Args& args, const Reply& reply);

} // namespace vl
