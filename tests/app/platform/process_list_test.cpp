#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/platform/process_list.hpp"
#include "tests/support/temp_dir.hpp"

extern char** environ;

namespace vl {
namespace {

using test::TempDir;
using test::write_file;

TEST(ProcProcessSource, ReadsNamesAndAtMostThreeCommandEntries) {
    TempDir proc;
    write_file(proc / "17/comm", "wine-preloader\n");
    write_file(proc / "17/cmdline", std::string("C:\\Games\\Wow.exe\0-console\0x\0fourth\0", 35));
    write_file(proc / "18/comm", "kthreadd\n");
    write_file(proc / "18/cmdline", "");
    write_file(proc / "19/cmdline", std::string("gone\0", 5)); // ended before its name was read
    write_file(proc / "self/comm", "not a pid\n");
    auto processes = make_proc_process_source(proc.path().string())->refresh();
    std::ranges::sort(processes, {}, &ProcessInfo::name);
    ASSERT_EQ(processes.size(), 2u);
    EXPECT_EQ(processes[0].name, "kthreadd");
    EXPECT_TRUE(processes[0].command.empty());
    EXPECT_EQ(processes[1].name, "wine-preloader");
    EXPECT_EQ(processes[1].command, (std::vector<std::string>{"C:\\Games\\Wow.exe", "-console", "x"}));
}

TEST(ProcProcessSource, SeesARealProcessStartedUnderAnotherName) {
    // What `exec -a 'C:\Tools\Runner.exe' sleep 30 1 2` does: the program is sleep, its first command
    // entry the Windows path. (Not a game name: the watcher's test owns the only game process.)
    const char* argv[] = {"C:\\Tools\\Runner.exe", "30", "1", "2", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    auto source = make_proc_process_source();
    const auto has_it = [&] {
        return std::ranges::any_of(source->refresh(), [](const ProcessInfo& p) {
            return p.name == "sleep" &&
                   p.command == std::vector<std::string>{"C:\\Tools\\Runner.exe", "30", "1"};
        });
    };
    // posix_spawn returns once the child has let go of the parent's memory, which exec does a moment
    // before it renames the process: until then the child still shows the parent's name.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool seen = has_it();
    while (!seen && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
        seen = has_it();
    }
    EXPECT_TRUE(seen);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_FALSE(has_it());
}

} // namespace
} // namespace vl
