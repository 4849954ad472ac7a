// The bare engine: the same window shell and stored page as the launcher, built from the same
// sources, with none of the launcher's parts behind it (no state, no runtime, no watcher). Every
// command is answered as unknown; the first one is announced on standard output as
// "FIRST <CLOCK_MONOTONIC nanoseconds>".

#include "app/shell/shell.hpp"

#include <time.h>

#include <cstdio>
#include <utility>

int main(int argc, char** argv) {
    vl::shell::Launcher launcher;
    launcher.assets = &vl::shell::stored_assets();
    launcher.setup_app = [](const vl::Settings&, vl::EventSink&) -> vl::Result<vl::shell::Dispatch> {
        return [first = true](std::string name, nlohmann::json, vl::ReplyFn reply) mutable {
            if (std::exchange(first, false)) {
                timespec ts{};
                clock_gettime(CLOCK_MONOTONIC, &ts);
                std::printf("FIRST %lld\n", ts.tv_sec * 1000000000LL + ts.tv_nsec);
                std::fflush(stdout);
            }
            reply({false, "Command " + name + " not found"});
        };
    };
    vl::shell::run(argc, argv, std::move(launcher));
}
