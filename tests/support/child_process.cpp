/*
 * Starts a program with its standard output and error on two pipes and collects both in memory
 * while a test waits for a line or for the exit. The constructor fills pid_ and the two read ends;
 * line_starting(), wait() and error_output() all pull bytes through read_available(), which
 * appends to out_ or err_ and sets a descriptor to -1 at its end. Whichever of them runs, what it
 * reads from either stream is kept for later calls. No thread is involved, so the pipes are
 * emptied only during such calls. A failed start is reported as a test failure and leaves an
 * object whose wait() returns nothing.
 */
#include "tests/support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

extern char** environ;

namespace vl::test {

using Clock = std::chrono::steady_clock;

ShellHome::ShellHome(const std::filesystem::path& root) {
    for (const char* name : {"config", "cache", "data", "runtime"}) {
        std::filesystem::create_directories(root / name);
    }
    // create_directories leaves the mode to the umask, so the owner-only mode is set afterwards.
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    env = {{"XDG_CONFIG_HOME", (root / "config").string()},
           {"XDG_CACHE_HOME", (root / "cache").string()},
           {"XDG_DATA_HOME", (root / "data").string()},
           {"XDG_RUNTIME_DIR", (root / "runtime").string()},
           {"NO_AT_BRIDGE", "1"},
           {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // An inherited variable that `env` also names is dropped here, so the child sees each such
        // name once, with the value from `env`.
        if (!env.contains(entry.substr(0, entry.find('=')))) {
            env_text.push_back(entry);
        }
    }
    for (const auto& [k, v] : env) {
        env_text.push_back(k + "=" + v);
    }
    std::vector<char*> args, envp;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // The pointers lead into env_text, so they are taken only once it has stopped growing; a later
    // push_back could move the strings.
    for (auto& e : env_text) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made as 1 and 2 stay open across the exec, while the pipe descriptors themselves
    // are O_CLOEXEC and vanish there.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // posix_spawn returns the error number instead of setting errno, and takes args[0] as a path
    // without searching PATH.
    const int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    if (rc != 0) {
        pid_ = -1;
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(rc);
    }
}

ChildProcess::~ChildProcess() {
    // Once status_ is set the child has been reaped and its id may belong to another process, so
    // it must not be signalled.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) {
        ::close(out_fd_);
    }
    if (err_fd_ >= 0) {
        ::close(err_fd_);
    }
}

void ChildProcess::read_available(int timeout_ms) {
    // poll skips negative descriptors, so a stream that has already ended needs no special case.
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (::poll(fds, 2, timeout_ms) <= 0) {
        return;
    }
    char buf[8192];
    for (int i = 0; i < 2; ++i) {
        // A hang-up also leads to a read: it delivers what is left in the pipe, and then 0, which
        // closes the stream.
        if ((fds[i].revents & (POLLIN | POLLHUP)) == 0 || fds[i].fd < 0) {
            continue;
        }
        const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
            (i == 0 ? out_ : err_).append(buf, static_cast<std::size_t>(n));
        } else if (n == 0) {
            ::close(i == 0 ? out_fd_ : err_fd_);
            (i == 0 ? out_fd_ : err_fd_) = -1;
        }
    }
}

std::optional<std::string> ChildProcess::line_starting(const std::string& prefix,
                                                       std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // consumed_ moves past each line looked at, matching or not, so a skipped line is not
        // found by a later call. With "a\nport 80\n" and prefix "port ", "a" is passed over, "80"
        // is returned and consumed_ ends at 10.
        for (auto end = out_.find('\n', consumed_); end != std::string::npos;
             end = out_.find('\n', consumed_)) {
            std::string line = out_.substr(consumed_, end - consumed_);
            consumed_ = end + 1;
            if (line.starts_with(prefix)) {
                return line.substr(prefix.size());
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Checked after the search, so even a zero timeout finds a line that was read earlier.
        if (left <= 0 || (out_fd_ < 0 && err_fd_ < 0)) {
            return std::nullopt;
        }
        if (out_fd_ < 0) {
            return std::nullopt;
        }
        read_available(static_cast<int>(left));
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (status_ || pid_ <= 0) {
        return status_;
    }
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int raw = 0;
        const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            // A program ended by SIGKILL (9) gives 137.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            // WebKit's helper processes share the pipes and end shortly after the program.
            const auto drain_until = Clock::now() + std::chrono::seconds(3);
            // This drain has its own limit of 3 seconds, which can run past the caller's timeout.
            while ((out_fd_ >= 0 || err_fd_ >= 0) && Clock::now() < drain_until) {
                read_available(100);
            }
            return status_;
        }
        // The child is polled before the clock, so a zero timeout still notices one that has
        // ended.
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        // Keeps the pipes drained so the program never blocks on a full pipe while it ends.
        if (out_fd_ >= 0 || err_fd_ >= 0) {
            read_available(10);
        } else {
            ::usleep(10 * 1000);
        }
    }
}

const std::string& ChildProcess::error_output() {
    if (err_fd_ >= 0) {
        read_available(0);
    }
    return err_;
}

} // namespace vl::test
