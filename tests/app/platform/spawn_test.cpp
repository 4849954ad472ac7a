// Starting programs: the clean signal state, the standard streams each caller asks for, nothing
// else of the launcher's; and the opener's lookup of `xdg-open`.

#include "app/platform/opener.hpp"
#include "app/platform/spawn.hpp"
#include "tests/support/temp_dir.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace vl {
namespace {

namespace fs = std::filesystem;
using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;
using test::read_file;
using test::write_file;

// Blocks a signal in the calling thread for the scope, as a launcher thread may.
struct BlockedSignal {
    sigset_t set, old;
    explicit BlockedSignal(int sig) {
        sigemptyset(&set);
        sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &old);
    }
    ~BlockedSignal() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

TEST(Spawn, AStartedProgramHasACleanSignalStateAndOnlyItsStreams) {
    test::TempDir dir;
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    const int leaked = ::open((dir / "leaked").c_str(), O_WRONLY | O_CREAT, 0600); // no close-on-exec
    ASSERT_GE(leaked, 0);
    BlockedSignal blocked(SIGUSR1);
    // bash, unlike dash, starts its commands with the mask it was given.
    SpawnRequest request{"/bin/bash",
                         {"-c", "grep SigBlk /proc/self/status; readlink /proc/self/fd/0; pwd; echo \"$EXTRA\"; "
                                "[ -e /proc/$$/fd/" +
                                    std::to_string(leaked) + " ] && echo leaked || echo closed"},
                         {{"EXTRA", "added"}},
                         dir.path()};
    request.in = kNullStream;
    request.out = out;
    const auto pid = spawn_program(request);
    ::close(out);
    ::close(leaked);
    ASSERT_TRUE(pid) << pid.error().full_text();
    EXPECT_EQ(wait_for(*pid), 0);
    EXPECT_EQ(read_file(dir / "out"),
              "SigBlk:\t0000000000000000\n/dev/null\n" + dir.path().string() + "\nadded\nclosed\n");

    // A program that does not exist is the operating system's error.
    EXPECT_FALSE(spawn_program(SpawnRequest{(dir / "missing").string(), {}, {}, std::nullopt}));
}

// Scoped PATH and working folder of the test process.
struct ScopedPath {
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::path old_dir = fs::current_path();
    ScopedPath(const std::string& path, const fs::path& dir) {
        setenv("PATH", path.c_str(), 1);
        fs::current_path(dir);
    }
    ~ScopedPath() {
        setenv("PATH", old_path.c_str(), 1);
        fs::current_path(old_dir);
    }
};

TEST(SystemOpener, FindsXdgOpenOnlyInAbsolutePathEntries) {
    test::TempDir dir;
    const fs::path record = dir / "opened";
    const std::string stand_in = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".tmp'\n/bin/mv '" +
                                 record.string() + ".tmp' '" + record.string() + "'\n";
    write_file(dir / "bin/xdg-open", stand_in);
    fs::permissions(dir / "bin/xdg-open", fs::perms::owner_all);
    write_file(dir / "plain/xdg-open", stand_in); // not executable: passed over
    const auto opener = make_system_opener();
    {
        // Reachable only through the relative entry: not found.
        ScopedPath scoped("bin:./bin", dir.path());
        const auto r = opener->open("https://example.test/a");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().full_text(), "cannot start xdg-open: No such file or directory");
    }
    ScopedPath scoped("bin:" + (dir / "plain").string() + ":" + (dir / "bin").string(), dir.path());
    ASSERT_TRUE(opener->open("https://example.test/b"));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(read_file(record), "https://example.test/b\n");
}

} // namespace
} // namespace vl
