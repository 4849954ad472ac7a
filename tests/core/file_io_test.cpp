/*
 * Exercises reading, replacing and moving files on real temporary folders, with FIFOs, devices,
 * links and a second file system as the awkward cases. Calls that might block run on another
 * thread through returns_at_once, so a hang shows up as a failed check. The replace and move tests
 * look at the folder's contents as well as the result, since a leftover temporary file is a
 * failure too. The two treat links differently: replace_file writes through a link, while
 * move_file_over puts the file in the link's place.
 */
#include "core/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>

#include <gtest/gtest.h>

#include "core/client_files.hpp"
#include "core/ini.hpp"
#include "core/sha256.hpp"
#include "tests/support/full_disk.hpp"
#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

namespace fs = std::filesystem;
using std::chrono_literals::operator""s;
using test::read_file;
using test::TempDir;
using test::write_file;

// The mask drops the file type bits, so the result compares directly with a value such as 0640.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Runs `call` against the special file at `path`; true when it came back at once. A call stuck in
// an open or a read of a FIFO is released (by opening the other side) so that the test can end.
bool returns_at_once(const fs::path& path, const std::function<bool()>& call, bool& succeeded) {
    // The call needs its own thread: with a deferred launch it would not start until get or wait,
    // and the time limit would mean nothing.
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(10s) == std::future_status::ready) {
        succeeded = done.get();
        return true;
    }
    // On Linux, opening a FIFO with O_RDWR makes this side both reader and writer, which wakes an
    // open waiting for either; the close then gives a waiting reader its end of file. The release
    // is needed even to return, because the destructor of a future from std::async waits for its
    // thread. `succeeded` is left untouched on this path.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    done.wait();
    return false;
}

TEST(RegularFiles, SpecialFilesAreRefusedWithoutWaiting) {
    struct Reader {
        const char* name;
        std::function<bool(const fs::path&)> call;
    };
    // Each entry reduces its function to whether it succeeded, so the loop can demand false from
    // all of them.
    const Reader readers[] = {
        {"read_whole_file", [](const fs::path& p) { return read_whole_file(p).has_value(); }},
        {"read_file_head", [](const fs::path& p) { return read_file_head(p, 16).has_value(); }},
        {"read_regular_file", [](const fs::path& p) { return read_regular_file(p, 100).has_value(); }},
        {"read_utf8_file", [](const fs::path& p) { return read_utf8_file(p).has_value(); }},
        {"sha256_file", [](const fs::path& p) { return sha256_file(p).has_value(); }},
        {"write_whole_file", [](const fs::path& p) { return write_whole_file(p, "x").has_value(); }},
        {"open for appending",
         [](const fs::path& p) {
             return open_regular_file(p, O_WRONLY | O_CREAT | O_APPEND, 0666).has_value();
         }},
    };
    for (const Reader& reader : readers) {
        // Without a writer the danger is an open that waits for the other side; with one, it is a
        // read that finds data and succeeds.
        for (const bool writer : {false, true}) {
            TempDir dir;
            const fs::path fifo = dir / "Config.wtf";
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            // With a writer that has already written, a capped read would return bytes at once:
            // only the type check tells the FIFO apart.
            const int other = writer ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;
            if (writer) {
                // 64 bytes is more than the 16 that read_file_head asks for, so its read could be
                // satisfied in full from the FIFO.
                const std::string line(64, 'x');
                ASSERT_EQ(::write(other, line.data(), line.size()), 64);
            }
            // Starting from true means a call that hangs also fails the check below, since
            // returns_at_once then sets nothing.
            bool succeeded = true;
            EXPECT_TRUE(returns_at_once(
                fifo, [&] { return reader.call(fifo); }, succeeded))
                << reader.name << (writer ? " with a writer" : "");
            EXPECT_FALSE(succeeded) << reader.name << (writer ? " with a writer" : "");
            // This end has to stay open until the call is over: a FIFO drops its unread bytes once
            // its last descriptor is closed.
            if (other >= 0) ::close(other);
        }
        // /dev/null opens at once and accepts writes, so only a look at the file's type can refuse
        // it.
        bool succeeded = true;
        EXPECT_TRUE(returns_at_once(
            "/dev/null", [&] { return reader.call("/dev/null"); }, succeeded));
        EXPECT_FALSE(succeeded) << reader.name << " on a device";
    }
}

TEST(RegularFiles, RefusalReadsAsNotARegularFile) {
    TempDir dir;
    // A folder can be opened for reading on Linux, so the refusal has to come from the type check.
    auto r = read_whole_file(dir.path());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full_text(), "not a regular file");
}

TEST(RegularFiles, LinksToRegularFilesAreFollowedUnlessRefused) {
    TempDir dir;
    write_file(dir / "disk/patch.MPQ", "0123456789");
    // Here the link is a folder in the middle of the path. FinalLink::Refuse, used further down,
    // is tried on a link that is the last part.
    fs::create_directory_symlink(dir / "disk", dir / "Data");
    EXPECT_EQ(read_whole_file(dir / "Data/patch.MPQ").value(), "0123456789");
    EXPECT_EQ(read_file_head(dir / "Data/patch.MPQ", 4).value(), "0123");
    fs::create_symlink(dir / "disk/patch.MPQ", dir / "link.MPQ");
    EXPECT_EQ(sha256_file(dir / "link.MPQ"), sha256_hex("0123456789"));
    EXPECT_FALSE(read_file_head(dir / "link.MPQ", kNoLimit, FinalLink::Refuse));
    EXPECT_FALSE(read_whole_file(dir / "none"));
}

TEST(RegularFiles, ReadWithinALimit) {
    test::TempDir dir;
    test::write_file(dir / "f", "12345");
    EXPECT_EQ(read_regular_file(dir / "f", 5).value_or("?"), "12345");
    // Five bytes against a limit of 4 is an error, not a shortened result; a limit of exactly 5
    // still passes.
    auto big = read_regular_file(dir / "f", 4);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().message_text(), "File too large");

    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    auto fifo = read_regular_file(dir / "fifo", 100, FinalLink::Follow);
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().message_text(), "not a regular file");
    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(read_regular_file(dir / "folder", 100));

    std::filesystem::create_symlink(dir / "f", dir / "link");
    // Without a third argument read_regular_file refuses a final link, whereas read_whole_file and
    // sha256_file follow theirs. The expected text is the system's message for ELOOP.
    auto refused = read_regular_file(dir / "link", 100);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message_text(), "Too many levels of symbolic links");
    EXPECT_EQ(read_regular_file(dir / "link", 100, FinalLink::Follow).value_or("?"), "12345");
    EXPECT_FALSE(read_regular_file(dir / "missing", 100));
}

TEST(ReplaceFile, WritesWholeAndKeepsNothingHalf) {
    TempDir dir;
    ASSERT_TRUE(replace_file(dir / "f", "one"));
    // Empty content is a real write: it must clear the earlier "one".
    ASSERT_TRUE(replace_file(dir / "f", ""));
    EXPECT_EQ(read_file(dir / "f"), "");
    auto r = replace_file(dir / "missing/f", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text_for_ui(r.error()), "other|No such file or directory");
    // A folder where the file belongs: the rename fails and no temporary file is left.
    fs::create_directories(dir / "taken");
    EXPECT_FALSE(replace_file(dir / "taken", "x"));
    // The two entries are f and taken; a temporary file left behind would make three.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(ReplaceFile, KeepsTheModeOrSetsTheOneAsked) {
    TempDir dir;
    write_file(dir / "Config.wtf", "old");
    fs::permissions(dir / "Config.wtf", static_cast<fs::perms>(0640));
    // With no mode given the old file's 0640 carries over, although the content lands in a new
    // file. Below, an explicit 0600 wins over the existing 0644.
    ASSERT_TRUE(replace_file(dir / "Config.wtf", "new"));
    EXPECT_EQ(mode_of(dir / "Config.wtf"), 0640u);

    write_file(dir / "prefs.json", "{}");
    fs::permissions(dir / "prefs.json", static_cast<fs::perms>(0644));
    ASSERT_TRUE(replace_file(dir / "prefs.json", "{}", 0600));
    EXPECT_EQ(mode_of(dir / "prefs.json"), 0600u);

    // The umask belongs to the whole process, so it is pinned for this one call and then put back.
    // A new file gets 0666 without the bits of 022, which is 0644.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(replace_file(dir / "new.ini", "x"));
    ::umask(mask);
    EXPECT_EQ(mode_of(dir / "new.ini"), 0644u);
}

TEST(ReplaceFile, ALinkKeepsPointingAtItsTarget) {
    TempDir dir;
    write_file(dir / "elsewhere/Config.wtf", "old");
    fs::create_directories(dir / "WTF");
    fs::create_symlink(dir / "elsewhere/Config.wtf", dir / "WTF/Config.wtf");
    ASSERT_TRUE(replace_file(dir / "WTF/Config.wtf", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "WTF/Config.wtf"));
    EXPECT_EQ(read_file(dir / "elsewhere/Config.wtf"), "new");
}

TEST(ReplaceFile, RemovesTheTemporaryFileOfAnInterruptedWrite) {
    TempDir dir;
    write_file(dir / "prefs.json", "{}");
    // Of the three leftovers only this one has both the target's full name and a six-character
    // ending. The others differ in one point each: another file's name, or the longer ending
    // long-name.
    write_file(dir / "prefs.json.tmp-a1B2c3", "half");
    write_file(dir / "other.json.tmp-a1B2c3", "not ours");
    write_file(dir / "prefs.json.tmp-long-name", "not a temporary file of ours either");
    ASSERT_TRUE(replace_file(dir / "prefs.json", "{ }"));
    EXPECT_FALSE(fs::exists(dir / "prefs.json.tmp-a1B2c3"));
    EXPECT_TRUE(fs::exists(dir / "other.json.tmp-a1B2c3"));
    EXPECT_TRUE(fs::exists(dir / "prefs.json.tmp-long-name"));
    EXPECT_EQ(read_file(dir / "prefs.json"), "{ }");
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    // Directory iteration has no fixed order, and callers compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

// Putting a file in the place of another across file systems copies it through a temporary file
// beside the target: a full disk leaves the old file whole and no copy behind, and a copy that
// fits replaces it, a link standing there included, as a rename would.
TEST(MoveFileOver, AcrossFileSystemsTheOldFileStaysUntilTheNewOneIsWhole) {
    TempDir here;
    test::OtherFileSystemDir there(here.path());
    // Without a second file system a move would be a plain rename and the copying path would go
    // untested.
    if (!there) GTEST_SKIP() << there.missing();
    const std::string old_bytes(65536, 'o');
    const std::string new_bytes(307200, 'n');
    write_file(there.path() / "patch-A.MPQ", old_bytes);
    write_file(here / "download", new_bytes);
    fs::permissions(here / "download", static_cast<fs::perms>(0640));

    // Declared outside the block so that the result outlives the size limit, which must be gone
    // before the later move can succeed.
    Result<void> moved;
    {
        // The limit of 196608 bytes lies between the old file's 65536 and the new one's 307200, so
        // the copy starts and breaks off part way.
        const test::FileSizeLimit full(196608);
        moved = move_file_over(here / "download", there.path() / "patch-A.MPQ");
    }
    ASSERT_FALSE(moved);
    EXPECT_EQ(error_text_for_ui(moved.error()), "other|File too large");
    EXPECT_EQ(read_file(there.path() / "patch-A.MPQ"), old_bytes);
    EXPECT_EQ(names_in(there.path()), std::vector<std::string>{"patch-A.MPQ"});
    EXPECT_EQ(read_file(here / "download"), new_bytes);

    // The same move without the limit. The mode 0640 comes from the source, as it would with a
    // rename.
    ASSERT_TRUE(move_file_over(here / "download", there.path() / "patch-A.MPQ"));
    EXPECT_EQ(read_file(there.path() / "patch-A.MPQ"), new_bytes);
    EXPECT_EQ(mode_of(there.path() / "patch-A.MPQ"), 0640u);
    EXPECT_EQ(names_in(there.path()), std::vector<std::string>{"patch-A.MPQ"});
    EXPECT_TRUE(fs::exists(here / "download")) << "a copy leaves its source to the caller";

    write_file(there.path() / "elsewhere", "kept");
    fs::remove(there.path() / "patch-A.MPQ");
    fs::create_symlink(there.path() / "elsewhere", there.path() / "patch-A.MPQ");
    // The link is replaced and its target stays as it was, the opposite of what replace_file does
    // with a link.
    ASSERT_TRUE(move_file_over(here / "download", there.path() / "patch-A.MPQ"));
    EXPECT_FALSE(fs::is_symlink(there.path() / "patch-A.MPQ"));
    EXPECT_EQ(read_file(there.path() / "elsewhere"), "kept");
}

TEST(MoveFileOver, OnOneFileSystemARenameReplacesTheFile) {
    TempDir dir;
    write_file(dir / "Data/elsewhere", "kept");
    fs::create_symlink(dir / "Data/elsewhere", dir / "Data/patch-A.MPQ");
    write_file(dir / "download", "new");
    ASSERT_TRUE(move_file_over(dir / "download", dir / "Data/patch-A.MPQ"));
    // A rename takes the source away, while the copy across file systems leaves it in place, so a
    // caller has to cope with both outcomes.
    EXPECT_FALSE(fs::exists(dir / "download"));
    EXPECT_FALSE(fs::is_symlink(dir / "Data/patch-A.MPQ"));
    EXPECT_EQ(read_file(dir / "Data/patch-A.MPQ"), "new");
    EXPECT_EQ(read_file(dir / "Data/elsewhere"), "kept");
    EXPECT_EQ(names_in(dir / "Data"), (std::vector<std::string>{"elsewhere", "patch-A.MPQ"}));
}

} // namespace
} // namespace vl
