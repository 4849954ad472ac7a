#pragma once
// The command driver as a child process with pipes: tests write request lines and read its answer
// and event lines, as the page would receive them.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vl::test {

// Where the build put the driver (tests are built with VL_BINARY_DIR).
std::filesystem::path command_driver_path(const std::filesystem::path& binary_dir);

class DriverProcess {
public:
    // Starts `program` with `args`; `env` replaces the environment (HOME and the like).
    DriverProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env);
    ~DriverProcess();
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;

    // Writes one request line {"id":id,"cmd":cmd,"args":args}.
    void send(long id, const std::string& cmd, const nlohmann::json& args);
    void send_raw(const std::string& line);
    // Ends the driver's input.
    void close_input();
    // The next output line as JSON; none at the end of output or after `timeout`.
    std::optional<nlohmann::json> next(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Reads lines until the answer for `id`; events and other answers read meanwhile are kept.
    std::optional<nlohmann::json> answer(long id,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // send() then answer().
    std::optional<nlohmann::json> call(long id, const std::string& cmd, const nlohmann::json& args);
    // Every line read so far, in order, and the raw text of each.
    const std::vector<nlohmann::json>& lines() const { return lines_; }
    const std::vector<std::string>& raw_lines() const { return raw_; }
    // The driver's process id (kept when it restarts in place).
    pid_t pid() const { return pid_; }
    // Closes the input and waits for the exit; the exit status, or -1 when it did not exit normally.
    int finish(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    std::optional<std::string> read_line(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    std::string buffer_;
    std::vector<nlohmann::json> lines_;
    std::vector<std::string> raw_;
};

} // namespace vl::test
