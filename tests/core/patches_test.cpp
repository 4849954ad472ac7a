/*
 * Exercises the rules that decide which patches and managed files are kept, accepted or refused.
 * Where file contents matter, a test writes real files into a temporary directory and derives the
 * digests with sha256_hex, so none is hard-coded. The cleaning test fills the set-aside and
 * download folders, runs clean_patches once against a fixed clock and then checks what is left on
 * disk. Path, URL and name rules run without touching the disk, mostly as tables of cases.
 */
#include "core/patches.hpp"

#include <gtest/gtest.h>

#include "core/paths.hpp"
#include "core/sha256.hpp"
#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kOrigin = "https://veskaroth.example";

// Changes ASCII letters only, so the digits of a hex digest stay as they are. It works on its own
// copy and lets the tests show that digests match regardless of case.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

TEST(PatchCurrent, ManifestDigestOrMereExistence) {
    test::TempDir dir;
    test::write_file(dir / "patch-Z.MPQ", "new contents");
    // One entry fits the file and the other does not, so the calls below can reach match, mismatch
    // and "not named" with the same file on disk.
    const PatchDigests manifest = {{"patch-Z.MPQ", upper(sha256_hex("new contents"))},
                                   {"patch-W.MPQ", sha256_hex("other")}};
    EXPECT_TRUE(is_patch_current(dir / "patch-Z.MPQ", &manifest, "patch-Z.MPQ")) << "digest in any case";
    // The third argument picks the manifest entry, not the file's own name: patch-Z.MPQ is held
    // against the digest listed for patch-W.MPQ.
    EXPECT_FALSE(is_patch_current(dir / "patch-Z.MPQ", &manifest, "patch-W.MPQ")) << "wrong digest";
    EXPECT_TRUE(is_patch_current(dir / "patch-Z.MPQ", &manifest, "patch-Q.MPQ"))
        << "not named: exists is enough";
    EXPECT_TRUE(is_patch_current(dir / "patch-Z.MPQ", nullptr, "patch-W.MPQ")) << "no manifest";
    EXPECT_FALSE(is_patch_current(dir / "missing.MPQ", nullptr, "missing.MPQ"));
    EXPECT_FALSE(is_patch_current(dir / "missing.MPQ", &manifest, "patch-Z.MPQ"));
    // Existing is not enough when the path is a directory, even without a manifest.
    fs::create_directory(dir / "folder.MPQ");
    EXPECT_FALSE(is_patch_current(dir / "folder.MPQ", nullptr, "folder.MPQ"));
    // The digest is compared at full length without trimming: 64 hex digits plus a space is 65
    // characters and never matches.
    const PatchDigests padded = {{"patch-Z.MPQ", sha256_hex("new contents") + " "}};
    EXPECT_FALSE(is_patch_current(dir / "patch-Z.MPQ", &padded, "patch-Z.MPQ"));
}

TEST(PatchCurrent, VerifyManagedFile) {
    test::TempDir dir;
    test::write_file(dir / "a.txt", "abc");
    ManagedFile mf;
    mf.sha256 = upper(sha256_hex("abc"));
    EXPECT_TRUE(verify_sha256(mf, dir / "a.txt"));
    EXPECT_FALSE(verify_sha256(mf, dir / "missing"));
    // A readable file with the wrong digest gives the same false as a missing file, so callers
    // cannot tell the two apart from the result.
    mf.sha256 = sha256_hex("abd");
    EXPECT_FALSE(verify_sha256(mf, dir / "a.txt"));
}

TEST(CleanPatches, StaleSetAsidePatchesAndWeekOldDownloads) {
    test::TempDir dir;
    const fs::path game = dir / "game";
    const fs::path aside = patches_dir(game);
    test::write_file(aside / "patch-Z.MPQ", "old build");
    test::write_file(aside / "patch-W.MPQ", "good");
    test::write_file(aside / "patch-X.MPQ", "unknown to the manifest");
    test::write_file(aside_files_dir(game) / "sub/a.txt", "set-aside managed file");
    fs::create_directories(aside / "patch-D.MPQ"); // a folder the manifest names: never removed
    // The key "files" is also the name of the folder that aside_files_dir returns inside patches.
    // Its digest cannot apply to a folder, so this entry checks that the folder and the nested
    // sub/a.txt survive.
    const PatchDigests manifest = {{"patch-Z.MPQ", sha256_hex("new build")},
                                   {"patch-W.MPQ", upper(sha256_hex("good"))},
                                   {"patch-D.MPQ", sha256_hex("x")},
                                   {"files", sha256_hex("x")}};

    // A fixed time is passed to clean_patches and the file times are set relative to it, which
    // makes the boundary ages below exact.
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    const fs::path dl = download_dir(game);
    const struct {
        const char* name;
        // Subtracted from now, so a negative age puts the file in the future. The limit is 7 * 24
        // * 3600 = 604800 seconds: exactly that is kept, and one millisecond more is removed, so
        // ages must not be rounded down to whole seconds.
        std::chrono::system_clock::duration age;
        bool kept;
    } downloads[] = {
        {"exactly-a-week.part", std::chrono::seconds(604800), true},
        {"a-week-and-a-second.part", std::chrono::seconds(604801), false},
        {"a-week-and-a-bit.part", std::chrono::seconds(604800) + std::chrono::milliseconds(1), false},
        {"fresh.part", std::chrono::seconds(10), true},
        {"future.part", -std::chrono::hours(24), true},
    };
    for (const auto& d : downloads) {
        test::write_file(dl / d.name, "partial");
        // Has to follow the write, which would otherwise reset the modification time.
        test::set_mtime(dl / d.name, now - d.age);
    }
    fs::create_directories(dl / "old-empty-folder");
    test::set_mtime(dl / "old-empty-folder", now - std::chrono::hours(24 * 30));

    clean_patches(game, manifest, now);

    EXPECT_FALSE(fs::exists(aside / "patch-Z.MPQ"));
    EXPECT_TRUE(fs::exists(aside / "patch-W.MPQ"));
    EXPECT_TRUE(fs::exists(aside / "patch-X.MPQ"));
    EXPECT_TRUE(fs::exists(aside / "patch-D.MPQ"));
    EXPECT_TRUE(fs::exists(aside_files_dir(game) / "sub/a.txt"));
    for (const auto& d : downloads) EXPECT_EQ(fs::exists(dl / d.name), d.kept) << d.name;
    EXPECT_TRUE(fs::exists(dl / "old-empty-folder")) << "files only";
}

TEST(CleanPatches, MissingFoldersAreFine) {
    test::TempDir dir;
    // The game folder itself does not exist here, and the call must return without throwing.
    clean_patches(dir / "nothing-here", {{"a", "b"}});
    // Only the download folder is created, so cleaning has to cope with a missing patches folder.
    // The new file is far younger than a week and stays.
    test::write_file(download_dir(dir.path()) / "x", "y");
    clean_patches(dir.path(), {}, std::chrono::system_clock::now());
    EXPECT_TRUE(fs::exists(download_dir(dir.path()) / "x"));
}

TEST(ManagedFiles, SafePathsAndUrls) {
    using namespace std::string_literals;
    const std::string url = std::string(kOrigin) + "/files/a";
    const struct {
        // A std::string keeps embedded NULs: "evil.exe\0.txt"s has 13 characters, while a const
        // char* would end after 8.
        std::string path, url;
        bool safe;
    } cases[] = {
        {"sub/a.txt", url, true},
        {"a/..b", url, true},
        {"a/./b", url, true},
        {"a//b", url, true},
        {"...", url, true},
        {"/tmp/x", url, false},
        {"\\x", url, false},
        {"C:x", url, false},
        {"a:b/c", url, false},
        {"a/../b", url, false},
        {"a\\..\\b", url, false},
        {"..", url, false},
        {"a/..", url, false},
        {"", url, false},
        {"run.exe", url, false},
        {"sub/Tool.DLL", url, false},
        {"evil.exe\0.txt"s, url, false},
        {"a.txt\0"s, url, false},
        {"sub/a.txt", "http://veskaroth.example/files/a", false},
        {"sub/a.txt", "https://other.example/files/a", false},
        {"sub/a.txt", "https://veskaroth.example.evil/a", false},
        {"sub/a.txt", "https://veskaroth.example", false},
        {"sub/a.txt", "https://veskaroth.example/", true},
    };
    for (const auto& c : cases) {
        ManagedFile mf;
        mf.path = c.path;
        mf.url = c.url;
        EXPECT_EQ(is_safe_managed_file(mf, kOrigin), c.safe)
            << ::testing::PrintToString(c.path) << " " << c.url;
    }
}

TEST(ManagedFiles, ForbiddenExtensions) {
    // Only the text after the last dot of the last path component counts, with both slashes as
    // separators. So "dir.exe/readme" and "a.exe.txt" pass, while ".exe" is refused although
    // nothing precedes its dot.
    const struct {
        const char* path;
        bool forbidden;
    } cases[] = {
        {"readme.TXT.EXE", true},
        {".exe", true},
        {"a/b.Ps1", true},
        {"x\\y.psm1", true},
        {"z.jar", true},
        {"exe", false},
        {"archive.tar.gz", false},
        {"dir.exe/readme", false},
        {"dir.exe\\", false},
        {"a.exe.txt", false},
        {"a.", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(has_forbidden_extension(c.path), c.forbidden) << c.path;
    // Checks only that these are refused; an extension added to the rule needs adding here too.
    for (const char* ext :
         {"exe", "dll", "bat", "cmd", "ps1", "psm1", "vbs", "vbe", "js",  "jse", "wsf", "wsh",
          "scr", "com", "msi", "msp", "lnk", "reg",  "hta", "cpl", "sys", "pif", "jar"})
        EXPECT_TRUE(has_forbidden_extension(std::string("f.") + ext)) << ext;
}

TEST(ManagedPatchNames, SortedUniqueAndPlain) {
    using namespace std::string_literals;
    RealmDef a, b, c, d;
    a.patches = {"patch-Z.MPQ", "patch-B.MPQ"};
    b.patches = {"patch-Z.MPQ", "patch-a.MPQ"};
    c.patches = {"patch-C.MPQ"};
    // Leaves patch-C.MPQ out of the result. The other realms rely on managePatches being on by
    // default.
    c.managePatches = false;
    // Unsuitable names are dropped one by one, so patch-D.MPQ at the end still gets through.
    d.patches = {"../Wow.exe", "sub/patch.MPQ", "..", "", "p\\q.MPQ", "evil.MPQ\0x"s, "patch-D.MPQ"};
    // patch-Z.MPQ is listed by two realms but appears once. Sorting is by byte value, so 'Z'
    // (0x5A) comes before 'a' (0x61).
    EXPECT_EQ(managed_patch_names({a, b, c, d}),
              (std::vector<std::string>{"patch-B.MPQ", "patch-D.MPQ", "patch-Z.MPQ", "patch-a.MPQ"}));
    EXPECT_TRUE(managed_patch_names({}).empty());
}

TEST(PendingItems, NewItemHasNothingToDownload) {
    const PendingItem item = new_pending_item("patchAside", "patch-W.MPQ");
    EXPECT_EQ(item, (PendingItem{"patchAside", "patch-W.MPQ", 0, std::nullopt, std::nullopt}));
}

} // namespace
} // namespace vl
