/*
 * Decides where to look for the game and what a folder picked by hand should be checked as. The
 * search command first collects existing folders from the stored game folder and the home folder,
 * then hands that list to a pool step that runs the search and answers with the checks as JSON.
 * The check command works directly on one picked path and answers before it returns.
 */
#include "app/commands/discovery.hpp"

#include "app/commands/refresh.hpp"
#include "app/state/app_state.hpp"
#include "core/text.hpp"

namespace vl {

namespace fs = std::filesystem;

namespace {

const std::vector<fs::path> kBundleDrives = {"Contents/SharedSupport/prefix/drive_c",
                                             "Contents/Resources/drive_c"};

// The text after the last "." of the last component, unless that "." starts the component.
std::string_view extension_of(std::string_view path) {
    // "Game.app" gives "app"; ".app" and "Game" both give an empty view. The result is a view into
    // `path`, so the caller's string must stay alive while it is used.
    std::string_view name = final_name(path);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

ojson checks_to_json(const std::vector<GameCheck>& checks) {
    ojson list = ojson::array();
    for (const auto& check : checks) list.push_back(to_json(check));
    return list;
}

} // namespace

// Without a home folder only the stored game folder, if there is one, is returned. The stored
// folder is not tested for existence here, unlike the named folders under home.
SearchFolders find_games_folders(const std::optional<std::string>& game_dir,
                                 const std::optional<fs::path>& home) {
    SearchFolders folders;
    if (game_dir) folders.explicit_folders.emplace_back(*game_dir);
    if (!home) return folders;
    // The player's own folders first, then the Windows drives that Wine-based runners keep on
    // Linux: every CrossOver bottle, the default Wine prefix, then the prefixes players keep in
    // the common places. Only folders that exist count.
    for (const char* name : {"Desktop", "Downloads", "Documents"})
        if (is_dir_followed(*home / name)) folders.roots.push_back(*home / name);
    folders.roots.push_back(*home);
    const auto add_drive = [&folders](const fs::path& drive_c) {
        for (auto& folder : user_folders(drive_c)) folders.roots.push_back(std::move(folder));
    };
    for (const auto& bottle : subdirs(*home / ".cxoffice")) add_drive(bottle / "drive_c");
    add_drive(*home / ".wine" / "drive_c");
    for (const char* place : {".local/share/wineprefixes", "Games"})
        for (const auto& prefix : subdirs(*home / place)) add_drive(prefix / "drive_c");
    return folders;
}

std::vector<GameCheck> find_games_task(const SearchFolders& folders) {
    return search_games(folders.roots, folders.explicit_folders);
}

std::optional<GameCheck> first_ok_check(const std::vector<GameCheck>& checks) {
    for (const auto& check : checks)
        if (check.ok) return check;
    return std::nullopt;
}

// A picked bundle is searched through the user folders of its inner Windows drives, and the first
// good check wins. When none is good, the bundle path goes on to the plain folder check below, so
// the caller gets a result in either case.
GameCheck check_picked_game(const fs::path& picked) {
    if (ext_eq_ignore_case(extension_of(picked.native()), "app")) {
        auto roots = bottle_user_folders(picked, kBundleDrives);
        if (auto found = first_ok_check(search_games(roots, {}))) return *found;
    }
    // Picking Wow.exe itself lands here: nothing lies beneath a file, but its parent holds
    // Wow.exe, so the parent is checked. The same step moves from a subfolder of the game up to
    // the game folder. A folder with its own Wow.exe is kept.
    fs::path folder = picked;
    if (!is_file_followed(picked / "Wow.exe") && is_file_followed(picked.parent_path() / "Wow.exe"))
        folder = picked.parent_path();
    return check_game_dir(folder);
}

void find_games_command(AppContext& ctx, const Args&, const Reply& reply) {
    SearchFolders folders = find_games_folders(game_dir(ctx.state), ctx.home);
    run_pool_step(ctx, reply, [folders = std::move(folders)](const Reply& r) {
        r.ok(checks_to_json(find_games_task(folders)));
    });
}

void check_game_command(AppContext&, const Args& args, const Reply& reply) {
    reply.ok(to_json(check_picked_game(fs::path(args.text(0)))));
}

} // namespace vl
