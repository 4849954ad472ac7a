#include "app/platform/reaper.hpp"

#include "core/file_io.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <string>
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

void reap_inherited_children(const std::filesystem::path& proc_root) {
    const pid_t self = ::getpid();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(proc_root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        pid_t pid = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ptr != name.data() + name.size())
            continue;
        // A process may end between the listing and the read (the read then fails with ESRCH):
        // it is nobody's child any more, so it is simply passed over.
        const auto stat = read_file_head(it->path() / "stat", 4096);
        if (!stat) continue;
        // "pid (command) state ppid ...": the command may hold blanks and parentheses.
        const std::string& line = *stat;
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        if (fields >> state >> parent && parent == self) reap_in_background(pid);
    }
}

} // namespace vl
