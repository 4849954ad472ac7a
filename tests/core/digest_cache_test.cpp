#include "core/digest_cache.hpp"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "core/file_io.hpp"
#include "core/sha256.hpp"
#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::system_clock;

// A clock far enough ahead that every file counts as long settled.
DigestCache::Clock later() {
    return [] { return system_clock::now() + hours(1); };
}

struct stat stat_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st;
}

// Waits, without sleeping, until the file system's clock has moved past `path`'s change time, so
// that the next change of `path` is bound to move it: the clock advances in ticks of a few ms.
void pass_one_tick(const fs::path& path) {
    const fs::path probe = path.string() + ".tick";
    const auto changed = FileIdentity::of(stat_of(path)).changed_ns;
    test::write_file(probe, "");
    while (FileIdentity::of(stat_of(probe)).changed_ns <= changed)
        ASSERT_EQ(::utimensat(AT_FDCWD, probe.c_str(), nullptr, 0), 0);
    fs::remove(probe);
}

// Overwrites the bytes of `path` in place: same inode, same size.
void overwrite(const fs::path& path, std::string_view bytes) {
    auto fd = open_regular_file(path, O_WRONLY);
    ASSERT_TRUE(fd);
    ASSERT_EQ(::pwrite(fd->get(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
}

// A file the cache knows is looked at, not opened: the kernel reports no open of it.
TEST(DigestCache, ReadsAnUnchangedFileOnceAndThenNeverOpensIt) {
    test::TempDir dir;
    test::write_file(dir / "patch-A.MPQ", "first");
    DigestCache cache(later());
    EXPECT_EQ(cache.sha256(dir / "patch-A.MPQ"), sha256_hex("first"));
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(::inotify_add_watch(watch.get(), dir.path().c_str(), IN_OPEN | IN_ACCESS), 0);
    EXPECT_EQ(cache.sha256(dir / "patch-A.MPQ"), sha256_hex("first"));
    EXPECT_EQ(cache.files_hashed(), 1u);
    char events[4096];
    EXPECT_EQ(::read(watch.get(), events, sizeof events), -1) << "the file was opened again";
    EXPECT_EQ(errno, EAGAIN);
}

// Each change below leaves what a size-and-time check would look at as it was, or swaps the
// file; the digest must always be that of the bytes now there.
TEST(DigestCache, AChangedReplacedOrRemovedFileIsReadAgain) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        std::optional<std::string> now;
    };
    const std::vector<Case> cases = {
        {"same size and modification time, other bytes",
         [](const fs::path& p) {
             const struct stat st = stat_of(p);
             overwrite(p, "BBBB");
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
             ASSERT_EQ(stat_of(p).st_mtim.tv_nsec, st.st_mtim.tv_nsec);
             ASSERT_EQ(stat_of(p).st_size, st.st_size);
         },
         sha256_hex("BBBB")},
        {"replaced by a rename",
         [](const fs::path& p) {
             test::write_file(p.string() + ".new", "CCCC");
             fs::rename(p.string() + ".new", p);
         },
         sha256_hex("CCCC")},
        {"removed", [](const fs::path& p) { fs::remove(p); }, std::nullopt},
        {"a folder in its place",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const fs::path file = dir / "patch-B.MPQ";
        test::write_file(file, "AAAA");
        DigestCache cache(later());
        ASSERT_EQ(cache.sha256(file), sha256_hex("AAAA")) << c.what;
        pass_one_tick(file);
        c.change(file);
        EXPECT_EQ(cache.sha256(file), c.now) << c.what;
    }
}

TEST(DigestCache, AFileJustChangedIsReadOncePerPassButNotKept) {
    test::TempDir dir;
    const fs::path file = dir / "patch-C.MPQ";
    test::write_file(file, "fresh");
    DigestCache cache([] { return system_clock::now(); });
    {
        const DigestPass pass(cache);
        EXPECT_EQ(cache.sha256(file), sha256_hex("fresh"));
        EXPECT_EQ(cache.sha256(file), sha256_hex("fresh"));
        EXPECT_EQ(cache.files_hashed(), 1u);
        // Changed in the middle of the pass: the next look sees the new bytes.
        pass_one_tick(file);
        overwrite(file, "FRESH");
        EXPECT_EQ(cache.sha256(file), sha256_hex("FRESH"));
        EXPECT_EQ(cache.files_hashed(), 2u);
    }
    EXPECT_EQ(cache.sha256(file), sha256_hex("FRESH"));
    EXPECT_EQ(cache.files_hashed(), 3u) << "a digest of a file changed within the last moments is not kept";
}

TEST(DigestCache, ServesWhatADownloadRememberedUntilTheFileChanges) {
    test::TempDir dir;
    const fs::path file = dir / "patch-D.MPQ";
    test::write_file(file, "downloaded");
    DigestCache cache(later());
    {
        auto fd = open_regular_file(file);
        ASSERT_TRUE(fd);
        cache.remember(fd->get(), sha256_hex("downloaded"));
    }
    EXPECT_EQ(cache.sha256(file), sha256_hex("downloaded"));
    EXPECT_EQ(cache.files_hashed(), 0u);
    pass_one_tick(file);
    overwrite(file, "tampered!!");
    EXPECT_EQ(cache.sha256(file), sha256_hex("tampered!!"));
}

// However many files a pass looks at, the next pass finds them all; what a pass no longer looks
// at goes when it ends, unless something else looked at it or remembered it meanwhile.
TEST(DigestCache, KeepsWhatTheLastPassLookedAt) {
    test::TempDir dir;
    DigestCache cache(later());
    for (const char* name : {"a", "b", "c", "d"}) test::write_file(dir / name, name);
    {
        const DigestPass pass(cache);
        for (const char* name : {"a", "b", "c"}) EXPECT_EQ(cache.sha256(dir / name), sha256_hex(name));
    }
    {
        const DigestPass pass(cache);
        EXPECT_EQ(cache.sha256(dir / "a"), sha256_hex("a"));
        EXPECT_EQ(cache.sha256(dir / "b"), sha256_hex("b"));
        auto fd = open_regular_file(dir / "d");
        ASSERT_TRUE(fd);
        cache.remember(fd->get(), sha256_hex("d")); // a download while the pass runs
    }
    EXPECT_EQ(cache.files_hashed(), 3u);
    for (const char* name : {"a", "b", "d"}) EXPECT_EQ(cache.sha256(dir / name), sha256_hex(name));
    EXPECT_EQ(cache.files_hashed(), 3u) << "a, b and d are kept";
    EXPECT_EQ(cache.sha256(dir / "c"), sha256_hex("c"));
    EXPECT_EQ(cache.files_hashed(), 4u) << "c is forgotten";
}

} // namespace
} // namespace vl
