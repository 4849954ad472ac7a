#include "app/platform/opener.hpp"

#include "app/platform/reaper.hpp"
#include "app/platform/spawn.hpp"

#include <cerrno>
#include <cstdlib>

namespace vl {
namespace {

class XdgOpener final : public Opener {
public:
    Result<void> open(const std::string& target) override {
        const char* path_env = std::getenv("PATH");
        std::optional<std::filesystem::path> program;
        for (const auto& candidate : path_candidates("xdg-open", path_env ? path_env : ""))
            if (!program && is_runnable(candidate)) program = candidate;
        if (!program) return fail(Error::from_errno(ENOENT).context("cannot start xdg-open"));
        // The handler (and the browser it may start) reads nothing of the launcher's, and its
        // chatter on standard output does not mix with the launcher's.
        SpawnRequest request{program->native(), {target}, {}, std::nullopt};
        request.in = kNullStream;
        request.out = kNullStream;
        auto pid = spawn_program(request);
        if (!pid) return fail(std::move(pid.error()).context("cannot start xdg-open"));
        reap_in_background(*pid);
        return {};
    }

    Result<void> reveal(const std::filesystem::path& file) override {
        return open(file.parent_path().native());
    }
};

} // namespace

std::unique_ptr<Opener> make_system_opener() { return std::make_unique<XdgOpener>(); }

} // namespace vl
