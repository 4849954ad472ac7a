/*
 * Builds game folders, whole or with one thing broken, and checks how a folder is judged, how its
 * language is picked and how a search over several roots finds such folders. make_game_folder with
 * a default GameSpec yields a folder that passes, so a test changes only the part it is about. A
 * failing check names one problem and has no locale, and the search still lists folders that fail.
 * Results whose order depends on directory listing are sorted before they are compared.
 */
#include "core/game_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/game_folder.hpp"
#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::GameSpec;
using test::make_game_folder;

// Comparing the dumped text fixes the order of the keys and the nulls too. Callers paste the path
// in unescaped, so it must hold no character that JSON would escape.
std::string check_json(const fs::path& folder) { return to_json(check_game_dir(folder)).dump(); }

TEST(CheckGameDir, AGoodFolder) {
    test::TempDir dir;
    const auto game = make_game_folder(dir / "Wrath");
    EXPECT_EQ(check_json(game),
              R"({"path":")" + game.string() + R"(","ok":true,"locale":"enUS","problem":null})");
}

TEST(CheckGameDir, EachProblemOnItsBrokenFolder) {
    test::TempDir dir;
    GameSpec no_wow;
    no_wow.wow = false;
    GameSpec old;
    old.exe.file_version = PeVersion{3, 3, 0, 11159};
    // The file version stays good here, which shows that a strange product version alone does not
    // fail a folder.
    GameSpec product_only_differs;
    product_only_differs.exe.product_version = PeVersion{9, 9, 9, 9};
    GameSpec unversioned;
    // With both versions gone the folder still passes as long as the lichking archive is there;
    // the next spec removes that as well and gets notWotlk.
    unversioned.exe.file_version.reset();
    unversioned.exe.product_version.reset();
    GameSpec unversioned_no_mpq = unversioned;
    unversioned_no_mpq.lichking = false;
    GameSpec no_mpq;
    no_mpq.lichking = false;
    GameSpec no_locale;
    no_locale.locales.clear();
    test::write_file(dir / "a-file", "x");

    struct Case {
        fs::path folder;
        std::optional<std::string> problem;
    };
    // nullopt stands for a folder that passes.
    const Case cases[] = {
        {dir / "absent", "missing"},
        {dir / "a-file", "missing"},
        {make_game_folder(dir / "no-wow", no_wow), "noWow"},
        {make_game_folder(dir / "old", old), "notWotlk"},
        {make_game_folder(dir / "product", product_only_differs), std::nullopt},
        {make_game_folder(dir / "unversioned", unversioned), std::nullopt},
        {make_game_folder(dir / "unversioned-no-mpq", unversioned_no_mpq), "notWotlk"},
        {make_game_folder(dir / "no-mpq", no_mpq), "notWotlk"},
        {make_game_folder(dir / "no-locale", no_locale), "noLocale"},
    };
    for (const auto& c : cases) {
        const GameCheck check = check_game_dir(c.folder);
        EXPECT_EQ(check.problem, c.problem) << c.folder;
        EXPECT_EQ(check.ok, !c.problem) << c.folder;
        // A locale is reported exactly when the folder is good, so callers can rely on either one
        // implying the other.
        EXPECT_EQ(check.locale.has_value(), check.ok) << c.folder;
    }
    // Uses the folder the table created under the name old.
    EXPECT_EQ(check_json(dir / "old"), R"({"path":")" + (dir / "old").string() +
                                           R"(","ok":false,"locale":null,"problem":"notWotlk"})");
}

TEST(CheckGameDir, WowExeAsAFolderOrALinkToAFile) {
    test::TempDir dir;
    GameSpec no_wow;
    no_wow.wow = false;
    const auto game = make_game_folder(dir / "g", no_wow);
    // The right name is not enough: a folder called Wow.exe counts as no Wow.exe.
    fs::create_directory(game / "Wow.exe");
    EXPECT_EQ(check_game_dir(game).problem, std::optional<std::string>("noWow"));
    // The folder has to go first, because create_symlink fails when the name is taken.
    fs::remove(game / "Wow.exe");
    synth::write_pe(dir / "real.exe");
    fs::create_symlink(dir / "real.exe", game / "Wow.exe");
    EXPECT_TRUE(check_game_dir(game).ok);
}

TEST(GameLocale, PicksTheFirstValidLanguageFolder) {
    test::TempDir dir;
    GameSpec spec;
    // enGB wins over enUS though it is listed second, so the order is by name and not by creation.
    // aaaa and deDE would sort before both but drop out, one as a file and the other for lacking
    // its MPQ.
    spec.locales = {"enUS", "enGB", "frFRx"};
    const auto game = make_game_folder(dir / "g", spec);
    fs::create_directories(game / "Data/deDE"); // no locale MPQ
    test::write_file(game / "Data/aaaa", "a file, not a folder");
    EXPECT_EQ(game_locale(game), std::optional<std::string>("enGB"));

    GameSpec odd;
    // Neither name has the four letters of a language folder: frFRx has five and ab two. Together
    // with a bare deDE that leaves no locale.
    odd.locales = {"frFRx", "ab"};
    const auto other = make_game_folder(dir / "o", odd);
    fs::create_directories(other / "Data/deDE");
    EXPECT_EQ(game_locale(other), std::nullopt);
    EXPECT_EQ(check_game_dir(other).problem, std::optional<std::string>("noLocale"));
    EXPECT_EQ(game_locale(dir / "none"), std::nullopt);
}

TEST(SearchGames, WalksTwoLevelsAndSkipsSystemFolders) {
    test::TempDir dir;
    const auto root = dir / "root";
    // Wrath lies two levels below the root, the deepest the search goes; TooDeep lies at the
    // third.
    make_game_folder(root / "Games/Wrath");
    make_game_folder(root / "TopLevel");
    make_game_folder(root / "a/b/TooDeep");
    make_game_folder(root / "Games/Wrath/Inner"); // below a game folder: not searched
    // Each G is at the second level and within reach, so only the skipping of its parent can hide
    // it. Libraries shows that a name merely resembling Library is still searched.
    for (const char* skipped : {"Windows", "APPDATA", "Library", ".hidden", "node_modules", "$Recycle.Bin"})
        make_game_folder(root / skipped / "G");
    make_game_folder(root / "Libraries/G"); // only exact names are skipped

    const auto found = search_games({root}, {});
    std::vector<std::string> paths;
    for (const auto& c : found) paths.push_back(c.path);
    std::sort(paths.begin(), paths.end());
    const std::vector<std::string> expected = {(root / "Games/Wrath").string(),
                                               (root / "Libraries/G").string(), (root / "TopLevel").string()};
    EXPECT_EQ(paths, expected);
    for (const auto& c : found) EXPECT_TRUE(c.ok) << c.path;
}

TEST(SearchGames, ARootHoldingWowExeIsNotSearchedFurther) {
    test::TempDir dir;
    make_game_folder(dir / "root");
    // Sub is only one level down and would be found if the search went on past the root's own
    // Wow.exe.
    make_game_folder(dir / "root/Sub");
    const auto found = search_games({dir / "root"}, {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, (dir / "root").string());
}

TEST(SearchGames, ExplicitFoldersFirstAndRepeatsRemovedWhateverTheirCase) {
    test::TempDir dir;
    GameSpec bad;
    bad.locales.clear();
    const auto broken = make_game_folder(dir / "Root/Broken", bad);
    const auto game = make_game_folder(dir / "Root/Wrath");
    // The same folder under a second spelling, as a case-insensitive file system would show it.
    fs::create_directory_symlink(game, dir / "Root/WRATH");
    const auto upper = dir / "ROOT";
    fs::create_directory_symlink(dir / "Root", upper);

    // Both roots are the same folder under two spellings, so Broken and the game are each reached
    // more than once. The game keeps its explicit spelling, ROOT/WRATH, and Broken the one from
    // the first root. The two explicit folders that do not exist are left out of the list.
    const auto found =
        search_games({dir / "Root", upper}, {upper / "wrath-missing", upper / "WRATH", dir / "nowhere"});
    std::vector<std::string> paths;
    for (const auto& c : found) paths.push_back(c.path);
    ASSERT_EQ(paths.size(), 2u) << ::testing::PrintToString(paths);
    EXPECT_EQ(paths[0], (upper / "WRATH").string()) << "explicit folders come first";
    EXPECT_EQ(paths[1], broken.string());
    EXPECT_EQ(found[1].problem, std::optional<std::string>("noLocale")) << "failing folders stay listed";
}

TEST(SearchGames, AtMost400EntriesPerFolder) {
    test::TempDir dir;
    const auto root = dir / "root";
    for (int i = 0; i < 420; ++i) fs::create_directories(root / ("d" + std::to_string(i)));
    // Every entry holds a game: a walk that considered more than 400 entries would find more.
    for (int i = 0; i < 420; ++i) synth::write_pe(root / ("d" + std::to_string(i)) / "Wow.exe");
    // These folders hold nothing but Wow.exe and so fail the check, yet they count because failing
    // folders are listed.
    EXPECT_EQ(search_games({root}, {}).size(), 400u);
}

TEST(UserFolders, DriveAndEachUsersFolders) {
    test::TempDir dir;
    const auto drive = dir / "bottle/drive_c";
    fs::create_directories(drive / "users/crossover/Desktop");
    fs::create_directories(drive / "users/crossover/Documents");
    test::write_file(drive / "users/crossover/Downloads", "a file");
    fs::create_directories(drive / "users/Public/Downloads");
    auto folders = user_folders(drive);
    // Four are the drive itself, Public's Downloads and crossover's Desktop and Documents.
    // crossover's Downloads is a file and is left out.
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0], drive);
    // The drive is promised to be first, so sorting starts after it; the order of the users'
    // folders depends on the directory listing.
    std::sort(folders.begin() + 1, folders.end());
    EXPECT_EQ(folders[1], drive / "users/Public/Downloads");
    EXPECT_EQ(folders[2], drive / "users/crossover/Desktop");
    EXPECT_EQ(folders[3], drive / "users/crossover/Documents");

    EXPECT_TRUE(user_folders(dir / "absent").empty());
    fs::create_directories(dir / "other/drive_c");
    const auto both = bottle_user_folders(dir.path(), {"bottle/drive_c", "missing/drive_c", "other/drive_c"});
    // Four from the first drive plus other/drive_c, which has no users folder and adds only
    // itself. The missing drive adds nothing, and the drives keep the order of the list.
    ASSERT_EQ(both.size(), 5u);
    EXPECT_EQ(both[0], drive);
    EXPECT_EQ(both[4], dir / "other/drive_c");
}

TEST(Subdirs, ListsEveryEntry) {
    test::TempDir dir;
    fs::create_directory(dir / "a");
    test::write_file(dir / "b", "");
    auto entries = subdirs(dir.path());
    std::sort(entries.begin(), entries.end());
    // Plain files are listed along with folders, so a caller wanting only folders has to check
    // each entry.
    EXPECT_EQ(entries, (std::vector<fs::path>{dir / "a", dir / "b"}));
    // A path that is a file gives an empty list, not an error.
    EXPECT_TRUE(subdirs(dir / "b").empty());
}

// Case is ignored but length is not: apps and ap both fail against app, so neither a longer nor a
// shorter extension can match by its beginning.
TEST(ExtEqIgnoreCase, ThreeBytesExactly) {
    EXPECT_TRUE(ext_eq_ignore_case("APP", "app"));
    EXPECT_TRUE(ext_eq_ignore_case("app", "app"));
    EXPECT_TRUE(ext_eq_ignore_case("pNg", "png"));
    EXPECT_FALSE(ext_eq_ignore_case("apps", "app"));
    EXPECT_FALSE(ext_eq_ignore_case("ap", "app"));
    EXPECT_FALSE(ext_eq_ignore_case("", "app"));
}

} // namespace
} // namespace vl
