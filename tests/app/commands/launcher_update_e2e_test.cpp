// The self-update end to end: a temporary copy of the command driver holds the single-instance
// socket as the launcher does, installs a signed new executable over itself and restarts into it.

#include "tests/support/driver_process.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/minisign_keys.hpp"
#include "tests/support/process_tree.hpp"
#include "tests/support/published_update.hpp"
#include "tests/support/temp_dir.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace vl {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// The process that listens on the socket at `path`, as the kernel reports it to a client.
std::optional<pid_t> listener_pid(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    std::optional<pid_t> pid;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0) pid = cred.pid;
    }
    ::close(fd);
    return pid;
}

// Whether `child` is among the processes under `root` (a zombie still is, until it is reaped).
bool runs_under(pid_t root, pid_t child) {
    const auto tree = test::process_tree(root);
    return std::find(tree.begin() + 1, tree.end(), child) != tree.end();
}

// Opens the FIFO for writing once its reader has it open; -1 at the deadline.
int open_when_read(const fs::path& fifo, std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO) return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

TEST(LauncherUpdateE2E, InstallsOverItselfAndRestartsAsThePrimaryInstance) {
    test::TempDir tmp;
    test::HttpsServer server;
    test::MinisignKeys keys;

    const fs::path exe = tmp / "bin/command-driver";
    fs::create_directories(exe.parent_path());
    fs::copy_file(test::command_driver_path(VL_BINARY_DIR), exe);
    // The new executable: the same program with bytes of its own at the end, so it can be told apart.
    const std::string package = read_file(exe) + "\nthe launcher 0.1.41\n";
    test::publish_update(server, keys, tmp.path(), package, "0.1.41");

    const fs::path socket = tmp / "si.sock";
    const std::vector<std::string> args = {
        "--data",       (tmp / "data").string(),   "--origin",          server.origin(),
        "--ca",         server.ca_file().string(), "--memory-keychain", "--instance",
        socket.string()};
    // A stand-in for the desktop's opener that runs until the test lets it end: a child of the old
    // image that outlives the restart, as the old window's web processes do.
    const fs::path bin = tmp / "opener-bin";
    const fs::path fifo = tmp / "opener-fifo";
    fs::create_directories(bin);
    write_file(bin / "xdg-open", "#!/bin/sh\necho $$ > \"$VL_PID\"\nread line < \"$VL_FIFO\"\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::map<std::string, std::string> env = {{"HOME", (tmp / "home").string()},
                                                    {"VESKAROTH_UPDATE_KEY", keys.public_setting()},
                                                    {"PATH", bin.string()},
                                                    {"VL_PID", (tmp / "opener-pid").string()},
                                                    {"VL_FIFO", fifo.string()}};
    test::DriverProcess driver(exe, args, env);
    ASSERT_EQ(driver.next(), json({{"instance", "primary"}}));
    const pid_t pid = driver.pid();
    EXPECT_EQ(listener_pid(socket), pid);

    EXPECT_EQ(driver.call(9, "open", {{"what", "url"}, {"url", "https://veskaroth.example/"}}),
              json({{"id", 9}, {"ok", nullptr}}));
    const int release = open_when_read(fifo, std::chrono::seconds(30));
    ASSERT_GE(release, 0) << "the opener did not start";
    const pid_t opener = std::stoi(read_file(tmp / "opener-pid"));

    driver.send(1, "launcher_update", {{"install", true}});
    std::vector<json> progress;
    for (;;) {
        const auto line = driver.next();
        ASSERT_TRUE(line) << "the driver ended without restarting";
        ASSERT_FALSE(line->contains("id")) << "the installation answered: " << line->dump();
        if (*line == json({{"instance", "primary"}})) break;
        ASSERT_EQ((*line)["event"], "progress") << line->dump();
        progress.push_back((*line)["payload"]);
    }

    // The same process now runs the new file and holds the socket.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), json({{"step", "launcher"},
                                     {"name", "0.1.41"},
                                     {"done", package.size()},
                                     {"total", package.size()},
                                     {"speed", 0},
                                     {"index", 0},
                                     {"count", 1}}));
    EXPECT_EQ(read_file(exe), package);
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe"), exe);
    struct stat running {
    }, installed{};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &running), 0);
    ASSERT_EQ(::stat(exe.c_str(), &installed), 0);
    EXPECT_EQ(running.st_ino, installed.st_ino);
    EXPECT_EQ(listener_pid(socket), pid);
    EXPECT_NE(read_file(tmp / "data/logs/launcher.log").find(" launcher update to 0.1.41\n"),
              std::string::npos);

    // The old image's child is the new image's now; once it ends, the new image reaps it.
    EXPECT_TRUE(runs_under(pid, opener));
    ::close(release);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (runs_under(pid, opener) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(runs_under(pid, opener)) << "the old image's child was left a zombie";

    // A later start hands over to it, and it still answers commands.
    test::DriverProcess later(exe, args, env);
    EXPECT_EQ(later.next(), json({{"instance", "handed over"}}));
    EXPECT_EQ(later.finish(), 0);
    EXPECT_EQ(driver.call(2, "launcher_update", {{"install", false}}), json({{"id", 2}, {"ok", "0.1.41"}}));
    EXPECT_EQ(driver.finish(), 0);
}

} // namespace
} // namespace vl
