/*
 * Runs a program with pipes on its standard input and output and exchanges JSON lines with it.
 * Requests go out through send_raw(); output comes back through read_line(), which cuts buffer_ at
 * newlines, and next(), which parses each line and keeps it in lines_ and raw_. answer() searches
 * lines_ before it reads on, so answers may come in any order and events between them stay
 * available. finish() is the orderly end and returns the exit status, while the destructor kills a
 * child that still runs.
 */
#include "tests/support/driver_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vl::test {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

fs::path command_driver_path(const fs::path& binary_dir) { return binary_dir / "tests" / "command-driver"; }

DriverProcess::DriverProcess(const fs::path& program, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env) {
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    // The pointer arrays are built before the fork, so the child only has to call dup2, execve and
    // _exit; allocating there could hang if another thread held the heap's lock.
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The copies as 0 and 1 survive the exec and the O_CLOEXEC originals do not. If the child
        // kept the write end of its own input, it would never see that input end.
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied
        // from the test process; finish() then returns 127.
        _exit(127);
    }
    // While the parent held the child's write end, reading would never report the end of output.
    close(to_child[0]);
    close(from_child[1]);
    in_fd_ = to_child[1];
    out_fd_ = from_child[0];
}

DriverProcess::~DriverProcess() {
    if (in_fd_ >= 0) close(in_fd_);
    if (pid_ > 0) {
        int status = 0;
        // 0 means the child still runs; if it has already ended, this call reaps it.
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (out_fd_ >= 0) close(out_fd_);
}

void DriverProcess::send(long id, const std::string& cmd, const json& args) {
    send_raw(json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
}

void DriverProcess::send_raw(const std::string& line) {
    std::string text = line + "\n";
    std::size_t off = 0;
    // A write may be partial or interrupted, so it goes on from `off` until the whole line is out.
    while (off < text.size()) {
        ssize_t n = write(in_fd_, text.data() + off, text.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the driver's input is closed");
        off += static_cast<std::size_t>(n);
    }
}

void DriverProcess::close_input() {
    if (in_fd_ >= 0) {
        close(in_fd_);
        // Keeps the destructor from closing the same number again, which might by then be another
        // file.
        in_fd_ = -1;
    }
}

std::optional<std::string> DriverProcess::read_line(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // One read can bring several lines: after "a\nb\n" this call returns "a" and the next one
        // "b" without polling. A last piece without a newline stays in buffer_ and is not
        // returned.
        if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd pfd{out_fd_, POLLIN, 0};
        int ready = poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[4096];
        ssize_t n = read(out_fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<json> DriverProcess::next(std::chrono::milliseconds timeout) {
    auto line = read_line(timeout);
    if (!line) return std::nullopt;
    // Stored before parsing: a line that is not JSON makes json::parse throw and is then found in
    // raw_ only.
    raw_.push_back(*line);
    lines_.push_back(json::parse(*line));
    return lines_.back();
}

std::optional<json> DriverProcess::answer(long id, std::chrono::milliseconds timeout) {
    // The oldest match wins, so a reused id would return the earlier answer; each request needs
    // its own.
    for (const auto& line : lines_)
        if (line.contains("id") && line["id"] == id) return line;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Only the time left is passed on, so a steady stream of events cannot stretch the
        // timeout.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto line = next(left);
        if (!line) return std::nullopt;
        if (line->contains("id") && (*line)["id"] == id) return line;
    }
}

std::optional<json> DriverProcess::call(long id, const std::string& cmd, const json& args) {
    send(id, cmd, args);
    return answer(id);
}

int DriverProcess::finish(std::chrono::milliseconds timeout) {
    close_input();
    const auto deadline = Clock::now() + timeout;
    // Drain what is left; the end of output means the driver has closed it on its way out.
    while (Clock::now() < deadline &&
           next(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())))
        ;
    int status = 0;
    // A driver whose output has not ended by the deadline is killed, which normally makes the
    // result -1.
    if (Clock::now() >= deadline) kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    // The id has been reaped, so the destructor must neither wait for it nor signal it.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vl::test
