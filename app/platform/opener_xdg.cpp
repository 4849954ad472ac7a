#include "app/platform/opener.hpp"

#include "app/platform/reaper.hpp"

#include <fcntl.h>
#include <spawn.h>

#include <csignal>
#include <vector>

extern char** environ;

namespace vl {
namespace {

class XdgOpener final : public Opener {
public:
    Result<void> open(const std::string& target) override {
        std::string program = "xdg-open";
        std::string argument = target;
        std::vector<char*> argv = {program.data(), argument.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attr;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
        // The handler (and the browser it may start) gets no descriptor of the launcher, and its
        // chatter on standard output does not mix with the launcher's.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        pid_t pid = 0;
        const int err = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (err != 0) return fail(Error::from_errno(err).context("cannot start xdg-open"));
        reap_in_background(pid);
        return {};
    }

    Result<void> reveal(const std::filesystem::path& file) override {
        return open(file.parent_path().native());
    }
};

} // namespace

std::unique_ptr<Opener> make_system_opener() { return std::make_unique<XdgOpener>(); }

} // namespace vl
