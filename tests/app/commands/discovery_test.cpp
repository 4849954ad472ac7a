/*
 * Checks where the launcher looks for game clients and what it reports about them, using real
 * folders and links under a temporary directory. The first tests call the search and check
 * functions directly; the later ones run the find_games command on the fixture's context, whose
 * home folder is the same temporary "home" that the tests fill. Order matters throughout, since a
 * client reachable by several paths is listed under the first.
 */
#include "app/commands/discovery.hpp"

#include "tests/app/commands/command_fixture.hpp"
#include "tests/support/game_folder.hpp"

namespace vl {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Only folders that exist become roots, so the home folder's missing Downloads is left out, and so
// is Games/plain, which has no drive_c.
TEST(FindGamesFolders, PlayerFoldersThenBottlesThenWinePrefixes) {
    test::TempDir tmp;
    const fs::path home = tmp / "home";
    for (const char* dir : {"Desktop", "Documents", ".cxoffice/Steam/drive_c/users/crossover/Documents",
                            ".wine/drive_c/users/me/Downloads", ".local/share/wineprefixes/wow/drive_c",
                            "Games/pfx/drive_c/users/me/Desktop", "Games/plain"})
        fs::create_directories(home / dir);
    // The explicit folder is returned in a list of its own although this test does not create it.
    SearchFolders folders = find_games_folders(std::string("/games/wow"), home);
    EXPECT_EQ(folders.explicit_folders, std::vector<fs::path>{"/games/wow"});
    // The player's own folders come before the home folder itself. Each drive_c is followed by the
    // user folders found inside it; the wow prefix has none and adds just its drive_c.
    const std::vector<fs::path> expected = {
        home / "Desktop",
        home / "Documents",
        home,
        home / ".cxoffice/Steam/drive_c",
        home / ".cxoffice/Steam/drive_c/users/crossover/Documents",
        home / ".wine/drive_c",
        home / ".wine/drive_c/users/me/Downloads",
        home / ".local/share/wineprefixes/wow/drive_c",
        home / "Games/pfx/drive_c",
        home / "Games/pfx/drive_c/users/me/Desktop",
    };
    EXPECT_EQ(folders.roots, expected);

    // A bare home: only the home folder itself; no home: no roots.
    const fs::path bare = tmp / "bare";
    fs::create_directories(bare);
    EXPECT_EQ(find_games_folders(std::nullopt, bare).roots, std::vector<fs::path>{bare});
    EXPECT_TRUE(find_games_folders(std::nullopt, bare).explicit_folders.empty());
    EXPECT_TRUE(find_games_folders(std::nullopt, std::nullopt).roots.empty());
}

// Whatever was picked, the answer's path is the folder that holds the game, or the pick itself
// when no game is found.
TEST(CheckPickedGame, ExecutableFolderBundleAndMissing) {
    test::TempDir tmp;
    auto game = test::make_game_folder(tmp / "game");
    EXPECT_EQ(check_picked_game(game / "Wow.exe").path, game.string());
    EXPECT_TRUE(check_picked_game(game / "Wow.exe").ok);

    // The extension is matched in any letter case, and the game is found deep inside the bundle's
    // drive_c.
    auto inner = test::make_game_folder(tmp / "Wrapped.APP/Contents/Resources/drive_c/users/me/Desktop/WoW");
    GameCheck bundled = check_picked_game(tmp / "Wrapped.APP");
    EXPECT_TRUE(bundled.ok);
    EXPECT_EQ(bundled.path, inner.string());

    fs::create_directories(tmp / "Empty.app/Contents");
    GameCheck empty = check_picked_game(tmp / "Empty.app");
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.path, (tmp / "Empty.app").string());
    EXPECT_EQ(empty.problem, std::optional<std::string>("noWow"));

    // A dot that starts the name is no extension.
    fs::create_directories(tmp / ".app/Contents/Resources/drive_c");
    // There is a game here to be found, so an answer that stays on the folder itself shows that it
    // was not searched as a bundle.
    test::make_game_folder(tmp / ".app/Contents/Resources/drive_c/Game");
    EXPECT_EQ(check_picked_game(tmp / ".app").path, (tmp / ".app").string());

    // A path that does not exist is told apart from a folder without a game, which gives "noWow".
    GameCheck missing = check_picked_game(tmp / "nowhere");
    EXPECT_EQ(missing.problem, std::optional<std::string>("missing"));
}

class FindGamesCommand : public test::CommandFixture {};

// Wine and CrossOver link the users' folders of a prefix to the home folder's: the client on the
// Desktop is found once, under the path found first, however many prefixes lead to it.
TEST_F(FindGamesCommand, ListsAClientReachedThroughLinkedUserFoldersOnce) {
    // This must be the home folder that the fixture's SetUp puts into the context, or the command
    // would search elsewhere.
    const fs::path home = tmp / "home";
    auto game = test::make_game_folder(home / "Desktop/Client");
    for (const char* prefix : {".wine", ".cxoffice/Steam", "Games/pfx", ".local/share/wineprefixes/wow"}) {
        fs::create_directories(home / prefix / "drive_c/users/me");
        fs::create_directory_symlink(home / "Desktop", home / prefix / "drive_c/users/me/Desktop");
    }
    // A link straight to the game folder, under another name, is the same folder too.
    fs::create_directory_symlink(game, home / "Documents-Client");
    CommandAnswer answer = call("find_games", json(nullptr));
    ASSERT_TRUE(answer.ok) << answer.text;
    json list = json::parse(answer.text);
    // Six paths lead to the one folder: the Desktop, four prefixes and the direct link. One entry
    // remains, under the Desktop path, as that root is searched first.
    ASSERT_EQ(list.size(), 1u) << answer.text;
    EXPECT_EQ(list[0]["path"], game.string());
    EXPECT_TRUE(list[0]["ok"]);
}

TEST_F(FindGamesCommand, AnswersTheChecksInSearchOrder) {
    const fs::path home = tmp / "home";
    auto explicit_game = test::make_game_folder(tmp / "picked");
    auto desktop_game = test::make_game_folder(home / "Desktop/WoW");
    auto wine_game = test::make_game_folder(home / ".wine/drive_c/users/me/Documents/Games/WoW335");
    (void)wine_game;
    // Stored before the call because the command takes its explicit folder from the preferences;
    // that game then leads the list although it lies outside the home folder.
    set_prefs_directly([&](Prefs& p) { p.gameDir = explicit_game.string(); });
    CommandAnswer answer = call("find_games", json(nullptr));
    ASSERT_TRUE(answer.ok) << answer.text;
    json list = json::parse(answer.text);
    ASSERT_EQ(list.size(), 3u) << answer.text;
    EXPECT_EQ(list[0]["path"], explicit_game.string());
    EXPECT_EQ(list[1]["path"], desktop_game.string());
    // Two levels below the Documents root of the prefix: Games/WoW335.
    EXPECT_EQ(list[2]["path"], wine_game.string());
    // Compares the raw text, because the parsed object does not keep the order of the keys: "path"
    // has to be written first.
    EXPECT_EQ(answer.text.substr(0, 10), R"([{"path":")");
}

} // namespace
} // namespace vl
