/*
 * Reads the running program's path and replaces this process with another executable. A successful
 * exec never returns, so everything must be released or prepared before it; after a failure the
 * listener stays released and the signal mask stays empty.
 */
#include "app/shell/restart.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace vl::shell {

Result<std::filesystem::path> running_executable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(Error::from_code(ec).context("cannot find the running program"));
    return path;
}

Error restart_in_place(std::unique_ptr<InstanceListener>& listener, const std::filesystem::path& executable,
                       const std::vector<std::string>& args) {
    listener.reset();
    std::vector<char*> argv;
    // These pointers borrow the strings in args, which must stay unchanged until the exec.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    if (argv.empty()) argv.push_back(const_cast<char*>(executable.c_str()));
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    // The new program inherits this thread's signal mask; a worker's blocked signals must not
    // carry over.
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    ::execv(executable.c_str(), argv.data());
    return Error::from_errno(errno).context("cannot start " + executable.string());
}

} // namespace vl::shell
