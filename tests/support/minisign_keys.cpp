/*
 * Runs the minisign program as a child process to make keys and sign files, then reads back the
 * files it wrote. The keys and the latest signature share one temporary folder owned by the
 * object.
 */
#include "tests/support/minisign_keys.hpp"

#include "app/crashes/crash_report.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

extern char** environ;

namespace vl::test {

int run_program(const std::vector<std::string>& argv) {
    // The spawn call wants a null-terminated array of non-const pointers. They point into the
    // caller's strings, which must stay unchanged until it returns, and the vector must hold at
    // least the program's name.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Its chatter stays out of the test output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected; error messages still reach the test's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // A child ended by a signal has no exit status, so it gives -1 just like one that could not be
    // started.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

MinisignKeys::MinisignKeys() {
    const int rc = run_program(
        {"minisign", "-G", "-W", "-q", "-p", (dir_ / "key.pub").string(), "-s", (dir_ / "key.sec").string()});
    EXPECT_EQ(rc, 0) << "minisign could not make a key pair (is the minisign package installed?)";
}

std::string MinisignKeys::public_text() const { return read_file(dir_ / "key.pub"); }

std::string MinisignKeys::public_setting() const { return base64_encode(public_text()); }

std::string MinisignKeys::sign(const std::filesystem::path& file, std::string_view trusted_comment,
                               bool legacy) const {
    // Each call reuses this file, so its text is read before returning and calls on one object
    // must not overlap.
    const auto out = dir_ / "last.minisig";
    std::vector<std::string> argv = {
        "minisign",    "-S", "-q",         "-s", (dir_ / "key.sec").string(), "-m",
        file.string(), "-x", out.string(), "-t", std::string(trusted_comment)};
    if (legacy) argv.push_back("-l");
    EXPECT_EQ(run_program(argv), 0) << "minisign could not sign " << file;
    return read_file(out);
}

} // namespace vl::test
