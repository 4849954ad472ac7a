#include "app/shell/single_instance.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vl::shell {
namespace {

using test::TempDir;

// Collects what later starts hand over, and lets a test wait for a number of them.
struct Inbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<HandOver> messages;

    std::function<void(HandOver)> sink() {
        return [this](HandOver h) {
            std::lock_guard lock(mutex);
            messages.push_back(std::move(h));
            changed.notify_all();
        };
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return messages.size() >= count; });
    }
};

// Kills and reaps a forked child however the test ends, so none outlives a failed assertion.
struct ChildGuard {
    pid_t pid;
    ~ChildGuard() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// The socket path in `dir`, opened (like /tmp) to every user, for the tests that act as another one.
std::filesystem::path socket_everyone_reaches(const TempDir& dir) {
    std::filesystem::permissions(dir.path(),
                                 std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    return dir / "s_si.sock";
}

// Forks; the child runs as user and group 65534 (nobody). The parent has threads, so the child
// makes only async-signal-safe calls.
pid_t fork_as_nobody() {
    const pid_t pid = ::fork();
    if (pid == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        _exit(1);
    }
    return pid;
}

int bound_socket(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    return fd;
}

TEST(SingleInstance, SocketNameComesFromTheIdentifier) {
    EXPECT_EQ(socket_file_name("x.y-z"), "x_y_z_si.sock");
    EXPECT_EQ(socket_file_name("example.veskaroth.launcher"), "example_veskaroth_launcher_si.sock");
    EXPECT_EQ(socket_file_name("a_b c"), "a_b c_si.sock");
}

// The environment of a test: XDG_DATA_HOME and XDG_RUNTIME_DIR only.
EnvLookup env_of(std::optional<std::string> data, std::optional<std::string> runtime) {
    return [=](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "XDG_DATA_HOME") {
            return data;
        }
        if (std::string_view(name) == "XDG_RUNTIME_DIR") {
            return runtime;
        }
        return std::nullopt;
    };
}

TEST(SingleInstance, RuntimeFolderIsTheUsersOwn) {
    TempDir dir;
    EXPECT_EQ(runtime_folder("x.launcher", env_of(dir.path().string(), dir.path().string())), dir.path());
}

// Without a runtime folder: a private folder under /tmp whose name nobody can guess, remembered in
// the data folder, so another user cannot take it first.
TEST(SingleInstance, FallbackFolderIsPrivateUnpredictableAndRemembered) {
    TempDir dir;
    const auto env = env_of((dir / "data").string(), "relative/run");
    auto folder = runtime_folder("x.launcher", env);
    ASSERT_TRUE(folder) << folder.error().full_text();
    EXPECT_EQ(folder->parent_path(), "/tmp");
    EXPECT_NE(folder->filename(), "veskaroth-launcher-" + std::to_string(::geteuid()));
    struct stat st {};
    ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(test::read_file(dir / "data" / "x.launcher" / "instance-folder"), folder->string());
    EXPECT_EQ(runtime_folder("x.launcher", env), *folder);

    TempDir other;
    auto elsewhere = runtime_folder("x.launcher", env_of((other / "data").string(), std::nullopt));
    ASSERT_TRUE(elsewhere);
    EXPECT_NE(*elsewhere, *folder);
    std::filesystem::remove_all(*folder);
    std::filesystem::remove_all(*elsewhere);
}

// A remembered folder that is not private any more is replaced by a new one.
TEST(SingleInstance, FallbackFolderThatIsNotPrivateIsReplaced) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
    };
    const std::vector<Case> cases = {
        {"removed", [](const auto& f) { std::filesystem::remove_all(f); }},
        {"opened to others", [](const auto& f) { ::chmod(f.c_str(), 0755); }},
        {"replaced by a link",
         [](const auto& f) {
             std::filesystem::remove_all(f);
             std::filesystem::create_directory_symlink("/tmp", f);
         }},
        {"given to another user", [](const auto& f) { ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0); }},
    };
    for (const auto& c : cases) {
        if (std::string_view(c.name) == "given to another user" && ::geteuid() != 0) {
            continue;
        }
        TempDir dir;
        const auto env = env_of((dir / "data").string(), std::nullopt);
        auto first = runtime_folder("x.launcher", env);
        ASSERT_TRUE(first) << c.name;
        c.spoil(*first);
        auto second = runtime_folder("x.launcher", env);
        ASSERT_TRUE(second) << c.name << ": " << second.error().full_text();
        EXPECT_NE(*second, *first) << c.name;
        struct stat st {};
        ASSERT_EQ(::lstat(second->c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) << c.name;
        std::filesystem::remove_all(*first);
        std::filesystem::remove_all(*second);
    }
}

TEST(SingleInstance, LaterStartHandsOverItsFolderAndArguments) {
    TempDir dir;
    const auto socket = dir / "s_si.sock";
    Inbox inbox;
    auto first = claim_instance(socket, {"/home/a", {"launcher"}}, inbox.sink());
    ASSERT_TRUE(first) << first.error().full_text();
    ASSERT_TRUE(first->primary());

    // A path that is not UTF-8 and an empty argument survive the trip unchanged.
    const HandOver mine{"/work/d\xff", {"launcher", "", "/some/path", "veskaroth://x"}};
    auto second = claim_instance(socket, mine, [](HandOver) { ADD_FAILURE() << "second start listens"; });
    ASSERT_TRUE(second) << second.error().full_text();
    EXPECT_FALSE(second->primary());
    ASSERT_TRUE(inbox.wait_for(1));
    EXPECT_EQ(inbox.messages[0].working_folder, mine.working_folder);
    EXPECT_EQ(inbox.messages[0].args, mine.args);

    // The socket is private to the user and not inherited by programs the launcher starts.
    struct stat st {};
    ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SingleInstance, LongHandOverArrivesWholeAndTooLongIsRefused) {
    TempDir dir;
    const auto socket = dir / "s_si.sock";
    Inbox inbox;
    auto first = claim_instance(socket, {"/", {"l"}}, inbox.sink());
    ASSERT_TRUE(first && first->primary());

    const HandOver longer{"/", {"launcher", std::string(200 * 1024, 'a')}};
    auto second = claim_instance(socket, longer, [](HandOver) {});
    ASSERT_TRUE(second) << second.error().full_text();
    ASSERT_TRUE(inbox.wait_for(1));
    EXPECT_EQ(inbox.messages[0].args, longer.args);

    const HandOver too_long{"/", {"launcher", std::string(max_hand_over, 'b')}};
    auto refused = claim_instance(socket, too_long, [](HandOver) {});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().full_text().find("too long to hand over"), std::string::npos)
        << refused.error().full_text();

    // A peer that sends more than the limit anyway is ignored; the next start is served.
    const int raw = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::connect(raw, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string flood(max_hand_over + 1, 'c');
    std::size_t sent = 0;
    while (sent < flood.size()) {
        const ssize_t n = ::send(raw, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break; // the listener gave up on it
        }
        sent += static_cast<std::size_t>(n);
    }
    ::close(raw);
    ASSERT_TRUE(claim_instance(socket, {"/after", {"l"}}, [](HandOver) {}));
    ASSERT_TRUE(inbox.wait_for(2));
    EXPECT_EQ(inbox.messages.size(), 2u);
    EXPECT_EQ(inbox.messages[1].working_folder, "/after");
}

TEST(SingleInstance, EveryDescriptorIsCloseOnExec) {
    TempDir dir;
    Inbox inbox;
    auto first = claim_instance(dir / "s_si.sock", {"/", {"l"}}, inbox.sink());
    ASSERT_TRUE(first);
    // Every descriptor open now is either the test's own standard streams or close-on-exec.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        const int flags = ::fcntl(fd, F_GETFD);
        if (fd > 2 && flags >= 0) {
            std::error_code ec;
            const auto target = std::filesystem::read_symlink(entry.path(), ec).string();
            if (target.find("socket:") == 0 || target.find("anon_inode:[eventfd]") == 0 ||
                target.find("s_si.sock") != std::string::npos) {
                EXPECT_TRUE(flags & FD_CLOEXEC) << target;
            }
        }
    }
}

TEST(SingleInstance, EightSimultaneousStartsGiveOnePrimary) {
    TempDir dir;
    const auto socket = dir / "s_si.sock";
    Inbox inbox;
    std::vector<Result<InstanceClaim>> claims;
    claims.reserve(8);
    std::mutex mutex;
    std::atomic<int> ready{0};
    std::vector<std::thread> starts;
    for (int i = 0; i < 8; ++i) {
        starts.emplace_back([&, i] {
            ++ready;
            while (ready < 8) {
                std::this_thread::yield();
            }
            auto claim = claim_instance(socket, {"/", {"launcher", std::to_string(i)}}, inbox.sink());
            std::lock_guard lock(mutex);
            claims.push_back(std::move(claim));
        });
    }
    for (auto& t : starts) {
        t.join();
    }
    int primaries = 0;
    for (const auto& c : claims) {
        ASSERT_TRUE(c) << c.error().full_text();
        primaries += c->primary() ? 1 : 0;
    }
    EXPECT_EQ(primaries, 1);
    EXPECT_TRUE(inbox.wait_for(7));
}

TEST(SingleInstance, StaleSocketOfACrashedLauncherIsReplaced) {
    TempDir dir;
    const auto socket = dir / "s_si.sock";
    ::close(bound_socket(socket)); // bound and never listened on, as a crash leaves it
    ASSERT_TRUE(std::filesystem::exists(socket));
    Inbox inbox;
    auto first = claim_instance(socket, {"/", {"l"}}, inbox.sink());
    ASSERT_TRUE(first) << first.error().full_text();
    EXPECT_TRUE(first->primary());
    auto second = claim_instance(socket, {"/again", {"l"}}, inbox.sink());
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->primary());
    ASSERT_TRUE(inbox.wait_for(1));
    EXPECT_EQ(inbox.messages[0].working_folder, "/again");
}

TEST(SingleInstance, SomethingElseInTheWayIsNotRemoved) {
    TempDir dir;
    const auto socket = dir / "s_si.sock";
    test::write_file(socket, "not a socket");
    auto claim = claim_instance(socket, {"/", {"l"}}, [](HandOver) {});
    EXPECT_FALSE(claim);
    EXPECT_EQ(test::read_file(socket), "not a socket");
}

TEST(SingleInstance, ListenerGoneRemovesItsSocket) {
    TempDir dir;
    const auto socket = dir / "s_si.sock";
    {
        auto first = claim_instance(socket, {"/", {"l"}}, [](HandOver) {});
        ASSERT_TRUE(first && first->primary());
    }
    EXPECT_FALSE(std::filesystem::exists(socket));
}

// As root, a listener run under another user id is refused: nothing is handed to it, and its
// socket is neither replaced nor taken over.
TEST(SingleInstance, AnotherUsersSocketIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a listener as another user";
    }
    TempDir dir;
    const auto socket = socket_everyone_reaches(dir);
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t other = fork_as_nobody();
    ASSERT_GE(other, 0);
    ChildGuard guard{other};
    if (other == 0) {
        const int fd = bound_socket(socket);
        if (::listen(fd, 4) != 0 || ::write(ready[1], "x", 1) != 1) {
            _exit(1);
        }
        for (;;) {
            const int peer = ::accept(fd, nullptr, nullptr);
            char buf[256];
            while (peer >= 0 && ::read(peer, buf, sizeof buf) > 0) {
                if (::write(ready[1], "m", 1) != 1) {
                    _exit(1);
                }
            }
            ::close(peer);
        }
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    auto claim = claim_instance(socket, {"/secret/folder", {"launcher"}}, [](HandOver) {});
    ASSERT_FALSE(claim);
    EXPECT_NE(claim.error().full_text().find("another user"), std::string::npos) << claim.error().full_text();
    struct stat st {};
    ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);

    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    guard.pid = -1;
    // The other user's listener received no message at all.
    int flags = ::fcntl(ready[0], F_GETFL);
    ::fcntl(ready[0], F_SETFL, flags | O_NONBLOCK);
    EXPECT_LE(::read(ready[0], &byte, 1), 0);
    ::close(ready[0]);
}

// As root, with the socket opened to everyone (the file and folder checks out of the way), a
// later start of another user reaches the listener, which believes nothing it says.
TEST(SingleInstance, TheRunningLauncherRefusesAHandOverFromAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    TempDir dir;
    const auto socket = socket_everyone_reaches(dir);
    Inbox inbox;
    auto first = claim_instance(socket, {"/", {"launcher"}}, inbox.sink());
    ASSERT_TRUE(first) << first.error().full_text();
    ASSERT_TRUE(first->primary());
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);

    const std::string forged("/from/another/user\0launcher\0--evil\0", 35);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    const pid_t other = fork_as_nobody();
    ASSERT_GE(other, 0);
    ChildGuard guard{other};
    if (other == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            _exit(2);
        }
        // The listener may close the connection before this arrives: that is the refusal.
        (void)::send(fd, forged.data(), forged.size(), MSG_NOSIGNAL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    guard.pid = -1;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user could not connect";

    // The listener serves one connection after another: once this start is in, the other user's
    // connection has been dealt with.
    auto mine = claim_instance(socket, {"/mine", {"launcher"}}, [](HandOver) {});
    ASSERT_TRUE(mine) << mine.error().full_text();
    EXPECT_FALSE(mine->primary());
    ASSERT_TRUE(inbox.wait_for(1));
    std::lock_guard lock(inbox.mutex);
    ASSERT_EQ(inbox.messages.size(), 1u);
    EXPECT_EQ(inbox.messages[0].working_folder, "/mine");
}

// A socket file left by another user (nobody listening) is not removed either.
TEST(SingleInstance, AnotherUsersStaleSocketIsNotReplaced) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to own a file as another user";
    }
    TempDir dir;
    const auto socket = dir / "s_si.sock";
    ::close(bound_socket(socket));
    ASSERT_EQ(::chown(socket.c_str(), 65534, 65534), 0);
    auto claim = claim_instance(socket, {"/", {"l"}}, [](HandOver) {});
    EXPECT_FALSE(claim);
    EXPECT_TRUE(std::filesystem::exists(socket));
}

} // namespace
} // namespace vl::shell
