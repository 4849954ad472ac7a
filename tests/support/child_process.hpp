#pragma once
// A program started by a test, with its output read line by line and its end awaited with a
// deadline. Killed (by its own id) if the test lets go of it while it still runs.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vl::test {

// A launcher's own throw-away XDG folders (runtime folder 0700), so parallel tests never meet.
struct ShellHome {
    explicit ShellHome(const std::filesystem::path& root);
    std::map<std::string, std::string> env;
};

class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output that starts with `prefix`, or nothing at the deadline or
    // at the end of the output.
    std::optional<std::string> line_starting(const std::string& prefix, std::chrono::milliseconds timeout);
    // The exit status (or 128 + signal), or nothing when it still runs at the deadline.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // What the program wrote on standard error so far (complete once wait() returned).
    const std::string& error_output();
    pid_t pid() const { return pid_; }
    // Everything read from standard output so far.
    const std::string& output() const { return out_; }

private:
    void read_available(int timeout_ms);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string out_;
    std::size_t consumed_ = 0;
    std::string err_;
    std::optional<int> status_;
};

} // namespace vl::test
