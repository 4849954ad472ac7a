/*
 * Pins down the path helpers: where folders sit under a game directory, how paths are split,
 * shortened and named, and how files are read under a size limit and replaced. The textual cases
 * need no disk. The read and write cases use a temporary directory with a real FIFO and symlink,
 * so they need a POSIX system.
 */
#include "core/paths.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

TEST(Paths, LauncherFolders) {
    EXPECT_EQ(launcher_dir("/g"), "/g/Veskaroth");
    EXPECT_EQ(patches_dir("/g"), "/g/Veskaroth/patches");
    EXPECT_EQ(aside_files_dir("/g"), "/g/Veskaroth/patches/files");
    EXPECT_EQ(download_dir("/g"), "/g/Veskaroth/download");
}

TEST(Paths, PlainFileName) {
    using namespace std::string_view_literals;
    for (auto ok : {"patch-Z.MPQ"sv, "a..b"sv, "..."sv, ".hidden"sv, "x y"sv})
        EXPECT_TRUE(is_plain_file_name(ok)) << ok;
    // The sv suffix keeps the NUL and what follows it in the view, so the check sees the entire
    // name.
    for (auto bad : {""sv, "."sv, ".."sv, "a/b"sv, "/x"sv, "x/"sv, "a\\b"sv, "..\\x"sv, "evil.exe\0.MPQ"sv})
        EXPECT_FALSE(is_plain_file_name(bad)) << bad;
}

TEST(Paths, NormalizePath) {
    struct Case {
        const char* path;
        // Limits ordinary names only; the root, a leading "." and ".." are not counted. For
        // "/a/../b" with 1, "a" uses up the count, ".." is still kept and "b" is left out, giving
        // "/a/..".
        size_t count;
        const char* expected;
    };
    const Case cases[] = {
        {"/a/b/c", 2, "/a/b"}, {"/a/b/c", 0, "/"},      {"a//./b", 5, "a/b"}, {"/a/../b", 1, "/a/.."},
        {"./a/b", 1, "./a"},   {"a/b/", 5, "a/b"},      {"//a", 1, "/a"},     {"", 3, ""},
        {"../x/y", 1, "../x"}, {"/a/./b/.", 9, "/a/b"},
    };
    // Compares the native text because path equality works by element and would overlook a doubled
    // slash.
    for (const auto& c : cases) EXPECT_EQ(normalize_path(c.path, c.count).native(), c.expected) << c.path;
}

TEST(Paths, ComponentsAndNames) {
    // The inner ".", the repeated slashes and the trailing slash yield no component, leaving the
    // root, "x", ".." and the last name. Its byte 0xFF is not valid UTF-8 and becomes U+FFFD,
    // written EF BF BD.
    const auto parts = path_components("/x/./..//B\xff/");
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(component_name(parts[0]), std::nullopt) << "the root";
    EXPECT_EQ(component_name(parts[1]), std::optional<std::string>("x"));
    EXPECT_EQ(component_name(parts[2]), std::nullopt) << "..";
    EXPECT_EQ(component_name(parts[3]), std::optional<std::string>("B\xEF\xBF\xBD"));
    // Unlike an inner ".", a leading one is kept as a component, but it has no name.
    const auto dot = path_components("./a");
    ASSERT_EQ(dot.size(), 2u);
    EXPECT_EQ(dot[0].kind, PathComponent::Kind::CurDir);
    EXPECT_EQ(component_name(dot[0]), std::nullopt);
}

TEST(Paths, ContainsName) {
    const std::vector<std::string> list = {"patch-A.MPQ", "patch-b.MPQ"};
    EXPECT_TRUE(contains_name(list, "patch-A.MPQ"));
    EXPECT_FALSE(contains_name(list, "patch-a.MPQ"));
    EXPECT_FALSE(contains_name({}, ""));
}

TEST(Paths, ReadRegularFile) {
    test::TempDir dir;
    test::write_file(dir / "f", "12345");
    // The limit is inclusive: five bytes fit a limit of 5 and fail with 4.
    EXPECT_EQ(read_regular_file(dir / "f", 5).value_or("?"), "12345");
    auto big = read_regular_file(dir / "f", 4);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().message_text(), "File too large");

    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test instead
    // of returning an error.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    auto fifo = read_regular_file(dir / "fifo", 100, FinalLink::Follow);
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().message_text(), "not a regular file");
    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(read_regular_file(dir / "folder", 100));

    std::filesystem::create_symlink(dir / "f", dir / "link");
    // Without FinalLink::Follow a link as the last component is refused, even though its target is
    // a regular file. The message is the system's text for ELOOP.
    auto refused = read_regular_file(dir / "link", 100);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message_text(), "Too many levels of symbolic links");
    EXPECT_EQ(read_regular_file(dir / "link", 100, FinalLink::Follow).value_or("?"), "12345");
    EXPECT_FALSE(read_regular_file(dir / "missing", 100));
}

TEST(Paths, AtomicWrite) {
    test::TempDir dir;
    ASSERT_TRUE(write_file_atomic(dir / "f", "one"));
    // Replaces the existing contents; empty data is valid and leaves an empty file.
    ASSERT_TRUE(write_file_atomic(dir / "f", ""));
    EXPECT_EQ(test::read_file(dir / "f"), "");
    // The parent folder is not created, so the write fails with the system's ENOENT text.
    auto r = write_file_atomic(dir / "missing/f", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text_for_ui(r.error()), "other|No such file or directory");
}

} // namespace
} // namespace vl
