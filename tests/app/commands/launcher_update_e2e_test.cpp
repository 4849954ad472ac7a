// The self-update end to end: a temporary copy of the command driver holds the single-instance
// socket as the launcher does, installs a signed new executable over itself and restarts into it.

#include "tests/support/driver_process.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/minisign_keys.hpp"
#include "tests/support/published_update.hpp"
#include "tests/support/temp_dir.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

namespace vl {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using test::read_file;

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
    const std::map<std::string, std::string> env = {{"HOME", (tmp / "home").string()},
                                                    {"VESKAROTH_UPDATE_KEY", keys.public_setting()}};
    test::DriverProcess driver(exe, args, env);
    ASSERT_EQ(driver.next(), json({{"instance", "primary"}}));
    const pid_t pid = driver.pid();
    EXPECT_EQ(listener_pid(socket), pid);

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

    // A later start hands over to it, and it still answers commands.
    test::DriverProcess later(exe, args, env);
    EXPECT_EQ(later.next(), json({{"instance", "handed over"}}));
    EXPECT_EQ(later.finish(), 0);
    EXPECT_EQ(driver.call(2, "launcher_update", {{"install", false}}), json({{"id", 2}, {"ok", "0.1.41"}}));
    EXPECT_EQ(driver.finish(), 0);
}

} // namespace
} // namespace vl
