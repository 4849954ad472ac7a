// Reaping the children a restarted image inherits, from a process list where entries vanish or
// cannot be read while it is walked.

#include "app/platform/reaper.hpp"
#include "tests/support/temp_dir.hpp"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace vl {
namespace {

namespace fs = std::filesystem;

// A child that has ended and that nobody has waited for yet.
pid_t ended_child() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    siginfo_t info{};
    // WNOWAIT leaves it a zombie for the code under test to collect.
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    return pid;
}

// Whether `pid` is still this process's unreaped child, after giving a background waiter time.
bool still_unreaped(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(Reaper, ReapsOnlyItsOwnChildrenAndPassesOverEntriesThatCannotBeRead) {
    test::TempDir proc;
    const std::string self = std::to_string(::getpid());
    const pid_t mine = ended_child();
    const pid_t other = ended_child();
    ASSERT_GT(mine, 0);
    ASSERT_GT(other, 0);
    // Commands may hold blanks and parentheses; only what follows the last ")" counts.
    test::write_file(proc / std::to_string(mine) / "stat",
                     std::to_string(mine) + " (a) (b) Z " + self + " 1 1 0 -1\n");
    test::write_file(proc / std::to_string(other) / "stat",
                     std::to_string(other) + " (" + self + ") Z 1 1 1 0 -1\n");
    // A process that ended after the listing: its entry is gone, or fails when read.
    fs::create_directories(proc / "7");
    fs::create_directories(proc / "8" / "stat");
    test::write_file(proc / "9" / "stat", "9 (no parent");

    reap_inherited_children(proc.path());

    EXPECT_FALSE(still_unreaped(mine)) << "its own child was left a zombie";
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(other), &info, WEXITED | WNOHANG), 0)
        << "a process listed under another parent was reaped";
    EXPECT_EQ(info.si_pid, other);
}

} // namespace
} // namespace vl
