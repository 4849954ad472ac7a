#include "app/platform/reaper.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace vl {

void reap_in_background(pid_t pid) {
    const auto wait_for_child = [pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    };
    try {
        std::thread(wait_for_child).detach();
    } catch (const std::system_error&) {}
}

} // namespace vl
