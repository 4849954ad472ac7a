/*
 * Checks versions, path helpers and the installation of a package into a game folder.
 * install_package_files takes the folder, the entries and the new version; the tests build the
 * folder first and then look at the disk: the installed files, the backup named after the replaced
 * version, its added.txt and the version marker Veskaroth/emberlith.txt. The result is true for a
 * first installation and false for an update. The last test runs the whole path under a file size
 * limit to see what a failure part way leaves behind, then installs again with room.
 */
#include "core/package.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

#include "core/sha256.hpp"
#include "synth/pe_builder.hpp"
#include "tests/support/full_disk.hpp"
#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::set_mtime;
using test::TempDir;
using test::write_file;

// Left-out parts are 0, so V(1, 2) equals the version 1.2.0.0.
PackageVersion V(std::uint32_t a, std::uint32_t b, std::uint32_t c = 0, std::uint32_t d = 0) {
    return PackageVersion{{a, b, c, d}};
}

std::int64_t mtime_of(const fs::path& p) {
    struct stat st {};
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; after a
    // failure the zeroed struct gives 0.
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mtim.tv_sec;
}

std::vector<std::string> sorted_files(const fs::path& folder) {
    std::vector<std::string> out;
    // The folder is passed twice, once as the base of the relative names and once as the place to
    // walk. Directory order is unspecified, hence the sort.
    list_files(folder, folder, out);
    std::sort(out.begin(), out.end());
    return out;
}

// A game folder with the package installed at `version` (DLLs without a version resource).
void install_old(const TempDir& game, const std::string& version) {
    // Both DLLs have to be there for a version to be found; as neither is a real executable, the
    // number comes from the text file.
    write_file(game / "Quennmist.dll", "old renderer");
    write_file(game / "version.dll", "old proxy");
    write_file(game / "Veskaroth/emberlith.txt", version);
}

TEST(PackageVersionText, ParseAndFormat) {
    using O = std::optional<PackageVersion>;
    // Two to four parts are accepted, with blanks and a leading plus sign. A part has to fit in 32
    // bits: 4294967295 is the largest, and 4294967296 is refused instead of wrapping to 0.
    const struct {
        const char* in;
        O out;
    } cases[] = {
        {"1.2.3.4", V(1, 2, 3, 4)},    {"1.2", V(1, 2)},
        {" 2.1\r\n", V(2, 1)},         {"+1.2", V(1, 2)},
        {" 3 . 4 ", V(3, 4)},          {"4294967295.0", V(4294967295u, 0)},
        {"7", std::nullopt},           {"", std::nullopt},
        {"1..2", std::nullopt},        {"1.2.", std::nullopt},
        {"1.2.3.4.5", std::nullopt},   {"1.-2", std::nullopt},
        {"version 1.2", std::nullopt}, {"1.4294967296", std::nullopt},
        {"1.+", std::nullopt},         {"1.2a", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version(c.in), c.out) << c.in;
    // Three parts are written at least; the fourth appears when it is not 0.
    EXPECT_EQ(fmt_version(V(1, 2, 3)), "1.2.3");
    EXPECT_EQ(fmt_version(V(1, 2, 3, 4)), "1.2.3.4");
    EXPECT_EQ(fmt_version(V(0, 0)), "0.0.0");
    // Parts compare as numbers, 2 before 10; as text, "1.10" would come before "1.2".
    EXPECT_LT(V(1, 2, 3), V(1, 10));
}

// The steps follow the order of the sources: both DLLs have to be files, then the product version
// in Quennmist.dll counts, then the text file, and with neither the answer is 0.0, which still
// means installed.
TEST(InstalledVersion, Sources) {
    TempDir game;
    write_file(game / "Veskaroth/emberlith.txt", "1.5");
    write_file(game / "Quennmist.dll", "not an executable");
    EXPECT_EQ(installed_version(game.path()), std::nullopt); // version.dll missing
    write_file(game / "version.dll", "proxy");
    EXPECT_EQ(installed_version(game.path()), V(1, 5));
    synth::write_pe(game / "Quennmist.dll", {.product_version = PeVersion{2, 1, 0, 7}});
    EXPECT_EQ(installed_version(game.path()), V(2, 1, 0, 7));
    // A resource of zeros counts as no version, so the text file is used again.
    synth::write_pe(game / "Quennmist.dll", {.product_version = PeVersion{0, 0, 0, 0}});
    EXPECT_EQ(installed_version(game.path()), V(1, 5));
    synth::write_pe(game / "Quennmist.dll", {.file_version = std::nullopt, .product_version = std::nullopt});
    fs::remove(game / "Veskaroth/emberlith.txt");
    EXPECT_EQ(installed_version(game.path()), V(0, 0));
    fs::remove(game / "version.dll");
    fs::create_directory(game / "version.dll");
    EXPECT_EQ(installed_version(game.path()), std::nullopt); // a folder is not the DLL
}

TEST(HeldVersionAndSettings, ReadOrNone) {
    TempDir game;
    EXPECT_EQ(held_version(game.path()), std::nullopt);
    write_file(game / "Veskaroth/hold.txt", " 1.2 ");
    EXPECT_EQ(held_version(game.path()), V(1, 2));
    // Text that is no version gives the same result as no file.
    write_file(game / "Veskaroth/hold.txt", "latest");
    EXPECT_EQ(held_version(game.path()), std::nullopt);

    EXPECT_EQ(read_settings_file(game.path(), "schema.json"), std::nullopt);
    write_file(game / "Emberlith/settings/schema.json", "{}");
    EXPECT_EQ(read_settings_file(game.path(), "schema.json"), "{}");
    // 0xFF is not UTF-8; a file that is not valid text reads as if it were missing.
    write_file(game / "Emberlith/settings/presets.json", "\xff");
    EXPECT_EQ(read_settings_file(game.path(), "presets.json"), std::nullopt);
    EXPECT_EQ(backup_dir("/g"), fs::path("/g/Veskaroth/backup"));
}

TEST(PackageHelpers, NamesAndPaths) {
    // Backslashes become slashes and leading slashes go, but a trailing one stays.
    EXPECT_EQ(normalize_rel_path("\\Data\\x.MPQ"), "Data/x.MPQ");
    EXPECT_EQ(normalize_rel_path("//a/b"), "a/b");
    EXPECT_EQ(normalize_rel_path("a/b/"), "a/b/");
    EXPECT_EQ(normalize_rel_path("///"), "");
    EXPECT_TRUE(has_product_prefix("VESKAROTH/emberlith.txt"));
    // A plain prefix test without regard to case: no slash has to follow, so veskarothfoo.dll
    // counts too.
    EXPECT_TRUE(has_product_prefix("veskarothfoo.dll"));
    EXPECT_FALSE(has_product_prefix("Emberlith/veskaroth.txt"));
}

TEST(PackageHelpers, ListFilesDoesNotFollowLinks) {
    TempDir root;
    write_file(root / "a.txt", "a");
    write_file(root / "d/e/f.txt", "f");
    fs::create_directory(root / "empty");
    // The link points back at the root, so following it would recurse without end. It is listed as
    // an entry, whereas the empty folder yields nothing.
    fs::create_directory_symlink(root.path(), root / "d/loop");
    EXPECT_EQ(sorted_files(root.path()), (std::vector<std::string>{"a.txt", "d/e/f.txt", "d/loop"}));
    std::vector<std::string> none;
    list_files(root.path(), root / "missing", none);
    EXPECT_TRUE(none.empty());
}

TEST(PackageHelpers, NextSubdirWithMtime) {
    TempDir root;
    fs::create_directory(root / "one");
    write_file(root / "file", "x");
    fs::create_directory_symlink(root / "one", root / "link");
    set_mtime(root / "one", std::chrono::system_clock::from_time_t(12345));
    // The iterator is passed by reference and moves on: the first call skips the file and the link
    // if they come earlier in the listing, and the second goes on from there to the end.
    fs::directory_iterator listing(root.path());
    const auto first = next_subdir_with_mtime(listing);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, root / "one");
    EXPECT_EQ(first->modified, std::chrono::system_clock::from_time_t(12345));
    EXPECT_FALSE(next_subdir_with_mtime(listing));
}

TEST(PackageHelpers, CopyFiles) {
    TempDir from, to;
    write_file(from / "a/b.txt", "b");
    write_file(to / "a/b.txt", "old");
    ASSERT_TRUE(copy_files(from.path(), to.path(), {"a/b.txt"}));
    EXPECT_EQ(read_file(to / "a/b.txt"), "b");
    const auto r = copy_files(from.path(), to.path(), {"missing.txt"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message_text(), "cannot copy missing.txt");
}

TEST(InstallPackage, UpdateMakesBackupAndAddedList) {
    TempDir game;
    install_old(game, "1.0");
    write_file(game / "Quennmist.ini", "[Quennmist]\r\nFog=1\r\n");
    const std::vector<PackageEntry> entries = {
        {"version.dll", "new proxy"}, {"Quennmist.dll", "new renderer"}, {"Emberlith/new.txt", "new"}};
    const auto r = install_package_files(game.path(), entries, V(2, 0));
    ASSERT_TRUE(r) << r.error().full_text();
    EXPECT_FALSE(*r);
    // The text file said 1.0, and the folder uses the formatted version, hence 1.0.0.
    // Quennmist.ini is backed up although the package does not bring one. added.txt names what did
    // not exist before and so has no old copy.
    const fs::path backup = game / "Veskaroth/backup/Emberlith-1.0.0";
    EXPECT_EQ(sorted_files(backup),
              (std::vector<std::string>{"Quennmist.dll", "Quennmist.ini", "added.txt", "version.dll"}));
    EXPECT_EQ(read_file(backup / "Quennmist.dll"), "old renderer");
    EXPECT_EQ(read_file(backup / "version.dll"), "old proxy");
    EXPECT_EQ(read_file(backup / "Quennmist.ini"), "[Quennmist]\r\nFog=1\r\n");
    EXPECT_EQ(read_file(backup / "added.txt"), "Emberlith/new.txt\r\n");
    EXPECT_EQ(read_file(game / "Quennmist.dll"), "new renderer");
    EXPECT_EQ(read_file(game / "Emberlith/new.txt"), "new");
    EXPECT_EQ(read_file(game / "Veskaroth/emberlith.txt"), "2.0.0");
}

TEST(InstallPackage, MarkerAndAddedListAreReplacedByARename) {
    // Hard links keep the files they were made to: a rename leaves them the old text, a rewrite in
    // place (which a kill can stop halfway, leaving an empty file) would change them too.
    TempDir game;
    install_old(game, "1.0");
    // The replaced version is 1.0 again, so this update reuses the same backup folder and has to
    // replace the list already there.
    write_file(game / "Veskaroth/backup/Emberlith-1.0.0/added.txt", "from an earlier update\r\n");
    fs::create_hard_link(game / "Veskaroth/emberlith.txt", game / "old-marker");
    fs::create_hard_link(game / "Veskaroth/backup/Emberlith-1.0.0/added.txt", game / "old-added");
    ASSERT_TRUE(install_package_files(game.path(), {{"version.dll", "v2"}, {"Emberlith/new.txt", "new"}}, V(2, 0)));
    EXPECT_EQ(read_file(game / "Veskaroth/emberlith.txt"), "2.0.0");
    EXPECT_EQ(read_file(game / "Veskaroth/backup/Emberlith-1.0.0/added.txt"), "Emberlith/new.txt\r\n");
    EXPECT_EQ(read_file(game / "old-marker"), "1.0");
    EXPECT_EQ(read_file(game / "old-added"), "from an earlier update\r\n");
}

TEST(InstallPackage, AddedListIsOneLineEndWhenNothingIsNew) {
    TempDir game;
    install_old(game, "1.0.0.3");
    ASSERT_TRUE(install_package_files(game.path(), {{"version.dll", "v2"}}, V(2, 0, 0, 1)));
    // The fourth part is not 0, so the folder name includes it.
    EXPECT_EQ(read_file(game / "Veskaroth/backup/Emberlith-1.0.0.3/added.txt"), "\r\n");
    EXPECT_EQ(read_file(game / "Veskaroth/emberlith.txt"), "2.0.0.1");
}

TEST(InstallPackage, UnchangedFileKeepsItsModificationTime) {
    TempDir game;
    install_old(game, "1.0");
    // The length is given because the first byte is NUL and a plain literal would read as empty.
    write_file(game / "Emberlith/same.bin", std::string("\x00\x01\r\n", 4));
    set_mtime(game / "Emberlith/same.bin", std::chrono::system_clock::from_time_t(1000000));
    set_mtime(game / "version.dll", std::chrono::system_clock::from_time_t(1000000));
    ASSERT_TRUE(install_package_files(
        game.path(), {{"Emberlith/same.bin", std::string("\x00\x01\r\n", 4)}, {"version.dll", "changed"}},
        V(2, 0)));
    EXPECT_EQ(mtime_of(game / "Emberlith/same.bin"), 1000000);
    // version.dll was given the same old time; its change shows that a real write does move it.
    EXPECT_NE(mtime_of(game / "version.dll"), 1000000);
    EXPECT_EQ(read_file(game / "version.dll"), "changed");
}

TEST(InstallPackage, ThreeUpdatesLeaveTwoBackups) {
    TempDir game;
    install_old(game, "1.0");
    ASSERT_TRUE(install_package_files(game.path(), {{"version.dll", "2"}}, V(2, 0)));
    // Backups are pruned by modification time, and installations in a row may get nearly equal
    // ones. Set by hand, they are 1000, 2000 and now when the third update prunes, so 1.0.0 goes.
    set_mtime(game / "Veskaroth/backup/Emberlith-1.0.0", std::chrono::system_clock::from_time_t(1000));
    ASSERT_TRUE(install_package_files(game.path(), {{"version.dll", "3"}}, V(3, 0)));
    set_mtime(game / "Veskaroth/backup/Emberlith-2.0.0", std::chrono::system_clock::from_time_t(2000));
    ASSERT_TRUE(install_package_files(game.path(), {{"version.dll", "4"}}, V(4, 0)));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(game / "Veskaroth/backup"))
        left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Emberlith-2.0.0", "Emberlith-3.0.0"}));
}

TEST(InstallPackage, ProductEntriesAreIgnored) {
    TempDir game;
    install_old(game, "1.0");
    // If the first entry were written, the version would become 9.9 or a second folder in capitals
    // would appear, depending on the file system.
    ASSERT_TRUE(install_package_files(
        game.path(), {{"VESKAROTH/emberlith.txt", "9.9"}, {"veskarothfoo.dll", "x"}, {"a.txt", "a"}},
        V(2, 0)));
    EXPECT_FALSE(fs::exists(game / "veskarothfoo.dll"));
    EXPECT_FALSE(fs::exists(game / "VESKAROTH"));
    EXPECT_EQ(read_file(game / "Veskaroth/emberlith.txt"), "2.0.0");
    EXPECT_EQ(read_file(game / "Veskaroth/backup/Emberlith-1.0.0/added.txt"), "a.txt\r\n");
}

TEST(InstallPackage, FirstInstallation) {
    TempDir game;
    const auto r = install_package_files(game.path(),
                                         {{"version.dll", "p"},
                                          {"Quennmist.dll", "r"},
                                          {"Quennmist.ini", "[Quennmist]\nEnable=1\n"},
                                          {"Quennmist-regions.ini", "[R]\nx=1"}},
                                         V(1, 0));
    ASSERT_TRUE(r);
    EXPECT_TRUE(*r);
    // With no installed version there is nothing to back up, and so no added.txt either.
    EXPECT_FALSE(fs::exists(game / "Veskaroth/backup"));
    // Created as shipped, line ends unchanged.
    EXPECT_EQ(read_file(game / "Quennmist.ini"), "[Quennmist]\nEnable=1\n");
    EXPECT_EQ(read_file(game / "Quennmist-regions.ini"), "[R]\nx=1");
    EXPECT_EQ(read_file(game / "Veskaroth/emberlith.txt"), "1.0.0");
}

// The extractor runs directly when it is a native program: it alone gets the execute bit, and a
// Windows one (run through Wine) loses any it had.
TEST(InstallPackage, OnlyANativeExtractorIsExecutable) {
    TempDir game;
    const auto mode_of = [&](const char* name) { return fs::status(game / name).permissions(); };
    const auto exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // The last .exe differs from the extractor in the case of its folder alone, and the name has
    // to match exactly.
    ASSERT_TRUE(install_package_files(game.path(),
                                      {{"version.dll", "p"},
                                       {"Quennmist.dll", "r"},
                                       {"Emberlith/lamp_extract.exe", "#!/bin/sh\n"},
                                       {"Emberlith/other.exe", "#!/bin/sh\n"},
                                       {"emberlith/lamp_extract.exe", "#!/bin/sh\n"}},
                                      V(1, 0)));
    // Just the owner's bit is required here; the checks for absence cover owner, group and others.
    EXPECT_EQ(mode_of("Emberlith/lamp_extract.exe") & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(mode_of("Emberlith/other.exe") & exec, fs::perms::none);
    EXPECT_EQ(mode_of("emberlith/lamp_extract.exe") & exec, fs::perms::none);
    EXPECT_EQ(mode_of("version.dll") & exec, fs::perms::none);

    // An unchanged native extractor that lost its bit (installed before it was given) gets it back.
    fs::permissions(game / "Emberlith/lamp_extract.exe", exec, fs::perm_options::remove);
    // The contents are equal, so nothing needs rewriting, yet the mode still has to be repaired.
    ASSERT_TRUE(install_package_files(game.path(), {{"Emberlith/lamp_extract.exe", "#!/bin/sh\n"}}, V(1, 1)));
    EXPECT_EQ(mode_of("Emberlith/lamp_extract.exe") & fs::perms::owner_exec, fs::perms::owner_exec);

    // "MZ" is the start of a Windows executable.
    ASSERT_TRUE(install_package_files(game.path(), {{"Emberlith/lamp_extract.exe", "MZ\x90"}}, V(1, 2)));
    EXPECT_EQ(mode_of("Emberlith/lamp_extract.exe") & exec, fs::perms::none);
}

TEST(InstallPackage, OnlyProductEntriesStillRecordsAndPrunes) {
    TempDir game;
    for (int i = 0; i < 3; ++i) {
        // There are no DLLs and no entry to write, but recording the version and pruning still
        // have to run. The times are 1000, 1001 and 1002, so old0 is the oldest and goes, leaving
        // two.
        fs::create_directories(game / ("Veskaroth/backup/old" + std::to_string(i)));
        set_mtime(game / ("Veskaroth/backup/old" + std::to_string(i)),
                  std::chrono::system_clock::from_time_t(1000 + i));
    }
    ASSERT_TRUE(install_package_files(game.path(), {{"Veskaroth/x", "x"}}, V(5, 1)));
    EXPECT_EQ(read_file(game / "Veskaroth/emberlith.txt"), "5.1.0");
    EXPECT_FALSE(fs::exists(game / "Veskaroth/backup/old0"));
    EXPECT_TRUE(fs::exists(game / "Veskaroth/backup/old1"));
    EXPECT_TRUE(fs::exists(game / "Veskaroth/backup/old2"));
}

TEST(InstallPackage, CarryOverUsesTheReplacedVersionsDefaults) {
    TempDir game;
    install_old(game, "1.0");
    // Fog equals the old default, so it takes the new 2; Sky was changed from 1 to 5 and stays.
    // The old defaults have to be read before this same package overwrites them: compared with the
    // new ones, Fog=1 would look like the player's choice.
    write_file(game / "Emberlith/defaults/Quennmist.ini", "[Quennmist]\r\nFog=1\r\nSky=1\r\n");
    write_file(game / "Quennmist.ini", "[Quennmist]\r\nFog=1\r\nSky=5\r\n");
    const std::vector<PackageEntry> entries = {
        {"Quennmist.ini", "[Quennmist]\r\nFog=2\r\nSky=2\r\n"},
        {"Emberlith/defaults/Quennmist.ini", "[Quennmist]\r\nFog=2\r\nSky=2\r\n"},
        {"Quennmist-regions.ini", "[R]\r\nx=1\r\n"},
    };
    ASSERT_TRUE(install_package_files(game.path(), entries, V(2, 0)));
    EXPECT_EQ(read_file(game / "Quennmist.ini"), "[Quennmist]\r\nFog=2\r\nSky=5\r\n");
    // The player removed the regions file: an update does not bring it back.
    EXPECT_FALSE(fs::exists(game / "Quennmist-regions.ini"));
    EXPECT_EQ(read_file(game / "Emberlith/defaults/Quennmist.ini"), "[Quennmist]\r\nFog=2\r\nSky=2\r\n");
}

TEST(InstallPackage, IniNamesAreComparedExactly) {
    TempDir game;
    install_old(game, "1.0");
    // Differs from Quennmist.ini by one letter's case, so it is replaced like other files, with
    // the old text kept in the backup.
    write_file(game / "quennmist.ini", "player");
    ASSERT_TRUE(install_package_files(game.path(), {{"quennmist.ini", "raw\n"}}, V(2, 0)));
    EXPECT_EQ(read_file(game / "quennmist.ini"), "raw\n"); // a plain file: raw bytes, no carry-over
    EXPECT_EQ(read_file(game / "Veskaroth/backup/Emberlith-1.0.0/quennmist.ini"), "player");
}

TEST(InstallPackage, PlainFileFailureIsCannotWriteAndKeepsTheBackup) {
    TempDir game;
    install_old(game, "1.0");
    // A folder at the target's path makes the write fail whatever the user's rights, even for
    // root.
    fs::create_directories(game / "Emberlith/blocked.txt");
    const auto r =
        install_package_files(game.path(), {{"a.txt", "a"}, {"Emberlith/blocked.txt", "x"}}, V(2, 0));
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text_for_ui(r.error()), "cannotWrite|Emberlith/blocked.txt");
    EXPECT_TRUE(fs::exists(game / "Veskaroth/backup/Emberlith-1.0.0/added.txt"));
    EXPECT_FALSE(fs::exists(game / "a.txt")) << "the update cut short puts the old version back";
    EXPECT_EQ(read_file(game / "Veskaroth/emberlith.txt"), "1.0");
}

TEST(InstallPackage, RefusesUnsafeNamesBeforeTouchingAnything) {
    const std::string names[] = {
        "", "/etc/x", "../outside.txt", "a/../../outside.txt", "a//b", "./a", "a/.", "x/", "Data\\x", "C:x",
        std::string("a\0b", 3),
        // A line feed would write a second line into added.txt; every control character goes.
        "x\n../victim.txt", "x\r", "a\tb", "a\x7f", "a\x1b[1m",
        // Blanks at either end of a part name another file than the one written.
        " a.txt", "a.txt ", "Data/ patch.MPQ", "Data /x",
        // So does a "." at the end of a part.
        "tool.exe.", "Emberlith./x", "Data/x.MPQ...",
        // Hence no entry can write the marker of a completed setup.
        "Emberlith/ setup-done",
        // The launcher's own entries are skipped when installing, but never unchecked.
        "Veskaroth/../../outside.txt", "veskaroth\n../victim.txt", "Veskaroth.txt "};
    for (const std::string& bad : names) {
        // The game folder sits one level down, so a name that escapes it stays inside this test's folder.
        TempDir root;
        const fs::path game = root / "game";
        write_file(game / "Quennmist.dll", "old renderer");
        write_file(game / "version.dll", "old proxy");
        write_file(game / "Veskaroth/emberlith.txt", "1.0");
        // ok.txt comes first, so its absence afterwards shows that the names are checked before
        // the first write; the missing backup folder shows the same for the backup.
        const auto r = install_package_files(game, {{"ok.txt", "ok"}, {bad, "evil"}}, V(2, 0));
        ASSERT_FALSE(r) << bad;
        const ErrorLink* coded = r.error().find_coded();
        ASSERT_TRUE(coded);
        EXPECT_EQ(coded->text, "badPackage");
        // The detail is the name exactly as given, control characters included.
        EXPECT_EQ(coded->detail, bad);
        EXPECT_FALSE(fs::exists(game / "ok.txt"));
        EXPECT_FALSE(fs::exists(game / "Veskaroth/backup"));
        EXPECT_FALSE(fs::exists(root / "outside.txt")) << bad;
        EXPECT_FALSE(fs::exists(root / "victim.txt")) << bad;
        EXPECT_EQ(read_file(game / "Veskaroth/emberlith.txt"), "1.0");
    }
}

// Bytes as a failure message shows them: their length and the start of their digest.
std::string described(const std::string& bytes) {
    return std::to_string(bytes.size()) + " bytes " + sha256_hex(bytes).substr(0, 12);
}

// Every regular file under the game folder (through links to folders) but the backups, described.
std::map<std::string, std::string> game_files(const fs::path& game) {
    std::map<std::string, std::string> files;
    for (const auto& e :
         fs::recursive_directory_iterator(game, fs::directory_options::follow_directory_symlink)) {
        // Taken from the path as text: resolving it would lead out of the game folder where
        // Emberlith is a link.
        const std::string rel = e.path().lexically_relative(game).string();
        // Left out because a failed update is meant to leave a backup behind, which would spoil
        // the comparison of before and after.
        if (e.is_regular_file() && !rel.starts_with("Veskaroth/backup/"))
            files[rel] = described(read_file(e.path()));
    }
    return files;
}

// A drive that fills up while a new version is written (no file may grow past 128 KiB, and the
// file named in the row is larger): no package file is ever left half written, and an
// installation cut short never reads as the new version. A first installation stays uninstalled;
// an update puts back the version it replaced, whole, from the backup it has just made (kept).
// Either way the next installation with room completes.
TEST(InstallPackage, ADriveFillingUpNeverLeavesAHalfInstallation) {
    const auto dll = [](PeVersion v, std::uint32_t size = 0) {
        return synth::build_pe({.product_version = v, .pad_to = size});
    };
    std::string water(524286, 'w');
    // The first byte of each 512-byte block counts 0 to 255 and starts over, so the contents are
    // not one repeated byte.
    for (std::size_t i = 0; i < water.size(); i += 512) water[i] = static_cast<char>(i / 512);
    // Just the entry named by big is larger than the limit (262144 or 524286 bytes against
    // 131072), so the failure happens at a known file.
    const auto release = [&](std::string_view big) {
        return std::vector<PackageEntry>{
            {"version.dll", dll({0, 9, 2, 0})},
            {"Quennmist.dll", dll({0, 9, 2, 0}, big == "Quennmist.dll" ? 262144 : 0)},
            {"Emberlith/defaults/Quennmist.ini", "[Quennmist]\r\nQuality=3\r\n"},
            {"Emberlith/shaders/water.bin", big == "Emberlith/shaders/water.bin" ? water : "calm water"},
            {"Emberlith/shaders/sky.bin", "new sky"},
            {"Quennmist.ini", "[Quennmist]\r\nQuality=3\r\n"},
            {"Quennmist-regions.ini", "[Regions]\r\n"},
        };
    };
    // It has no sky.bin, so undoing the update may have to delete a new file, not just restore old
    // ones.
    const std::vector<PackageEntry> old_release = {
        {"version.dll", dll({0, 8, 0, 0})},
        {"Quennmist.dll", dll({0, 8, 0, 0})},
        {"Emberlith/defaults/Quennmist.ini", "[Quennmist]\r\nQuality=2\r\n"},
        {"Emberlith/shaders/water.bin", "old water"},
        {"Quennmist.ini", "[Quennmist]\r\nQuality=2\r\n"},
    };
    const struct {
        const char* name;
        bool update;
        // Makes Emberlith a link to a folder on another file system, where a rename from the game
        // folder cannot reach.
        bool package_folder_elsewhere;
        // The entry that does not fit, and so the one the error has to name.
        std::string_view big;
    } rows[] = {
        {"a first installation", false, false, "Emberlith/shaders/water.bin"},
        {"an update from 0.8.0", true, false, "Emberlith/shaders/water.bin"},
        {"an update with the package folder on another drive", true, true, "Emberlith/shaders/water.bin"},
        {"a first installation at its last file", false, false, "Quennmist.dll"},
        {"an update at its last file", true, false, "Quennmist.dll"},
    };
    std::string missing;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir game;
        write_file(game / "Wow.exe", "game");
        // Lives until the end of the row, so the linked folder outlasts the checks.
        std::optional<test::OtherFileSystemDir> elsewhere;
        if (row.package_folder_elsewhere) {
            elsewhere.emplace(game.path());
            if (!*elsewhere) {
                // Remembered for the skip at the end, so the remaining rows still run.
                missing = elsewhere->missing();
                continue;
            }
            fs::create_directory_symlink(elsewhere->path(), game / "Emberlith");
        }
        if (row.update) {
            ASSERT_TRUE(install_package_files(game.path(), old_release, V(0, 8)));
            // 1 differs from the old default 2 and is therefore carried over when the update
            // succeeds, where the package would bring 3.
            write_file(game / "Quennmist.ini", "[Quennmist]\r\nQuality=1\r\n"); // the player's own
        }
        const auto installed_before = installed_version(game.path());
        const auto before = game_files(game.path());
        const auto entries = release(row.big);

        // Declared outside the block so that the limit is lifted before the result and the disk
        // are looked at and the second installation runs.
        Result<bool> cut_short;
        {
            const test::FileSizeLimit full(131072);
            cut_short = install_package_files(game.path(), entries, V(0, 9, 2));
        }
        ASSERT_FALSE(cut_short);
        EXPECT_EQ(error_text_for_ui(cut_short.error()), "cannotWrite|" + std::string(row.big));
        // For a first installation both are empty: the files it did write are not taken for an
        // installed version.
        EXPECT_EQ(installed_version(game.path()), installed_before);
        const auto after = game_files(game.path());
        // An update has to leave the folder, backups aside, exactly as it was; a first
        // installation may leave new files, which the loop below checks.
        if (row.update) {
            EXPECT_EQ(after, before);
        }
        for (const auto& [name, file] : after) {
            const auto entry = std::find_if(entries.begin(), entries.end(),
                                            [&](const PackageEntry& e) { return e.name == name; });
            // Whole old contents or whole new contents, nothing in between. A leftover under a
            // temporary name would match neither and fail.
            const bool as_before = before.contains(name) && before.at(name) == file;
            EXPECT_TRUE(as_before || (entry != entries.end() && described(entry->contents) == file))
                << name << " holds " << file;
        }
        // The way back must not use up the backup: it still holds the 0.8.0 DLL.
        if (row.update) {
            EXPECT_EQ(described(read_file(game / "Veskaroth/backup/Emberlith-0.8.0/Quennmist.dll")),
                      described(dll({0, 8, 0, 0})));
        }

        const auto completed = install_package_files(game.path(), entries, V(0, 9, 2));
        ASSERT_TRUE(completed) << completed.error().full_text();
        // The failed attempt does not count: a first installation is still reported as the first.
        EXPECT_EQ(*completed, !row.update);
        EXPECT_EQ(installed_version(game.path()), V(0, 9, 2));
        const auto installed = game_files(game.path());
        for (const PackageEntry& e : entries) {
            // The INI files go through the carry-over rules, so after an update they may differ
            // from the package or be absent.
            if (e.name == "Quennmist.ini" || e.name == "Quennmist-regions.ini") continue;
            EXPECT_EQ(installed.at(e.name), described(e.contents)) << e.name;
        }
        EXPECT_EQ(read_file(game / "Quennmist.ini"),
                  row.update ? "[Quennmist]\r\nQuality=1\r\n" : "[Quennmist]\r\nQuality=3\r\n");
        EXPECT_EQ(read_file(game / "Veskaroth/emberlith.txt"), "0.9.2");
        for (const auto& [name, file] : installed) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
    // Called after the loop because GTEST_SKIP returns from the test.
    if (!missing.empty()) GTEST_SKIP() << "the row on another drive did not run: " << missing;
}

} // namespace
} // namespace vl
