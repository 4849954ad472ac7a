/*
 * Builds small folders of reports, dumps, links and FIFOs and checks which files are accepted as
 * crash reports, how much of them is read and how the value on a labelled line is masked. Ages are
 * measured against the fixed kNow, which is handed to the code under test, so a case that depends
 * on age sets the file's modification time first. The single-file tests go through candidate_for,
 * and the scan test then applies the same conditions to a whole folder.
 */
#include "core/crash_files.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

namespace fs = std::filesystem;
using std::chrono_literals::operator""h;
using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;
using test::set_mtime;
using test::TempDir;
using test::write_file;

const std::chrono::system_clock::time_point kNow(1715300000s);

// Building the directory entry anew on each call keeps a type or time cached in an earlier entry
// from hiding a change the test made in between.
std::optional<CrashCandidate> candidate_for(const fs::path& p) {
    return crash_candidate(kNow, fs::directory_entry(p));
}

TEST(CrashCandidate, RecentReportWithAndWithoutDump) {
    TempDir dir;
    write_file(dir / "WowError.txt", "report");
    set_mtime(dir / "WowError.txt", kNow - 72h);
    auto c = candidate_for(dir / "WowError.txt");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, "WowError");
    EXPECT_EQ(c->path, dir / "WowError.txt");
    EXPECT_EQ(c->modified, kNow - 72h);
    EXPECT_FALSE(c->dump);

    // Only the dump is added here; the report keeps its time of kNow - 72h, so the second lookup
    // differs in nothing but the file beside it.
    write_file(dir / "WowError.dmp", "dump");
    c = candidate_for(dir / "WowError.txt");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->dump, dir / "WowError.dmp");
}

TEST(CrashCandidate, NameEndings) {
    TempDir dir;
    // The id is the file name without its extension, in the case found: ERROR.TXT gives ERROR. The
    // last three names miss the ending by a plural s, another extension and a further suffix.
    const struct {
        const char* name;
        const char* id; // null: no candidate
    } cases[] = {
        {"error.txt", "error"},       {"ERROR.TXT", "ERROR"},  {"Crash.txt", "Crash"},
        {"WowError.txt", "WowError"}, {"errors.txt", nullptr}, {"error.log", nullptr},
        {"crash.txt.bak", nullptr},
    };
    for (const auto& c : cases) {
        write_file(dir / c.name, "x");
        // An age of zero leaves the name as the only thing that can decide the case.
        set_mtime(dir / c.name, kNow);
        const auto got = candidate_for(dir / c.name);
        if (c.id) {
            ASSERT_TRUE(got) << c.name;
            EXPECT_EQ(got->id, c.id);
        } else {
            EXPECT_FALSE(got) << c.name;
        }
    }
}

TEST(CrashCandidate, AgeLimitIsInclusiveAndFutureCounts) {
    TempDir dir;
    // The limit is 7 * 24 * 3600 = 604800 seconds. The 500ms case guards against rounding: an age
    // cut down to whole seconds would be 604800 again and pass.
    const struct {
        std::chrono::system_clock::time_point when;
        bool ok;
    } cases[] = {
        {kNow - 604800s, true},
        {kNow - 604800s - 500ms, false},
        {kNow - 604801s, false},
        {kNow + 1h, true},
    };
    for (const auto& c : cases) {
        write_file(dir / "a_error.txt", "x");
        set_mtime(dir / "a_error.txt", c.when);
        EXPECT_EQ(candidate_for(dir / "a_error.txt").has_value(), c.ok) << (kNow - c.when).count();
    }
}

TEST(CrashCandidate, OnlyRegularFilesNeverLinks) {
    TempDir dir;
    // A link to a file elsewhere must never become something that is uploaded.
    write_file(dir / "secret.txt", "private");
    // The name fits and the target is a regular file, so the link itself is the only ground for
    // refusal.
    fs::create_symlink(dir / "secret.txt", dir / "link_error.txt");
    EXPECT_FALSE(candidate_for(dir / "link_error.txt"));
    ASSERT_EQ(::mkfifo((dir / "pipe_crash.txt").c_str(), 0600), 0);
    EXPECT_FALSE(candidate_for(dir / "pipe_crash.txt"));
    fs::create_directory(dir / "x_crash.txt");
    EXPECT_FALSE(candidate_for(dir / "x_crash.txt"));
    // A dump that is a link is not the report's dump.
    write_file(dir / "real_error.txt", "r");
    fs::create_symlink(dir / "secret.txt", dir / "real_error.dmp");
    // The report keeps the time of its writing, which is after kNow on a correctly set clock, and
    // passes because future times count. The linked dump costs it the dump, not its place as a
    // candidate.
    const auto c = candidate_for(dir / "real_error.txt");
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->dump);
}

TEST(CrashCandidate, ScanListsOnlyRecentRegularReports) {
    TempDir dir;
    write_file(dir / "Errors/new_error.txt", "a");
    write_file(dir / "Errors/old_error.txt", "b");
    set_mtime(dir / "Errors/new_error.txt", kNow - 10s);
    // Eight days is one day past the limit.
    set_mtime(dir / "Errors/old_error.txt", kNow - 8 * 24h);
    ASSERT_EQ(::mkfifo((dir / "Errors/fifo_error.txt").c_str(), 0600), 0);
    fs::create_symlink("/etc/passwd", dir / "Errors/pw_error.txt");
    const auto found = recent_crash_files(dir / "Errors", kNow);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "new_error");
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(recent_crash_files(dir / "missing", kNow).empty());
}

TEST(ReadCrashFile, CapsAndRefusesLinksAndFifos) {
    TempDir dir;
    write_file(dir / "r_error.txt", "0123456789");
    // The cap cuts the text short and is no failure: 4 of the 10 bytes come back.
    EXPECT_EQ(read_crash_file(dir / "r_error.txt", 4).value(), "0123");
    EXPECT_EQ(read_crash_file(dir / "r_error.txt", 100).value(), "0123456789");
    fs::create_symlink(dir / "r_error.txt", dir / "l_error.txt");
    EXPECT_FALSE(read_crash_file(dir / "l_error.txt", 100));
    // Opened without blocking and then refused: the test would hang on a plain open.
    ASSERT_EQ(::mkfifo((dir / "p_error.txt").c_str(), 0600), 0);
    EXPECT_FALSE(read_crash_file(dir / "p_error.txt", 100));
    EXPECT_FALSE(read_crash_file(dir.path(), 100));
    EXPECT_EQ(crash_file_size(dir / "r_error.txt"), 10u);
    EXPECT_FALSE(crash_file_size(dir / "l_error.txt"));
    EXPECT_FALSE(crash_file_size(dir / "none.dmp"));
}

// Blanks after the label and the line ending survive, and the rest becomes three stars, even when
// the value is empty. A lone \r with no \n after it counts as part of the value and disappears.
// The label must open the line in the same case; otherwise the result is nullopt.
TEST(MaskLineValue, Cases) {
    const struct {
        std::string line, label;
        std::optional<std::string> out;
    } cases[] = {
        {"User: jane\r\n", "User:", "User: ***\r\n"},
        {"User:\tjane doe\n", "User:", "User:\t***\n"},
        {"User:jane", "User:", "User:***"},
        {"User:", "User:", "User:***"},
        {"User: \t x y\r", "User:", "User: \t ***"},
        {"Computer: DESK-1\r\n", "Computer:", "Computer: ***\r\n"},
        {"Username: x", "User:", std::nullopt},
        {"user: x", "User:", std::nullopt},
        {" User: x", "User:", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(mask_line_value(c.line, c.label), c.out) << c.line;
}

} // namespace
} // namespace vl
