#pragma once
// How the game is started: what the game folder's path says about its environment (GameHost),
// the program that runs it (Runner), and the started process with a thread that reaps it.

#include "app/platform/runner_paths.hpp"
#include "core/error.hpp"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vl {

struct AppBundleHost {
    std::filesystem::path bundle;
};
struct StartWithAppHost {
    std::filesystem::path app;
};
struct CrossOverBottleHost {
    std::string bottle; // the bottle folder's name, raw bytes
};
struct ContainerWrapperHost {
    std::string bundle_id; // raw bytes
    std::filesystem::path prefix;
};
struct WinePrefixHost {
    std::filesystem::path prefix; // the folder that holds drive_c
};
using GameHost =
    std::variant<AppBundleHost, StartWithAppHost, CrossOverBottleHost, ContainerWrapperHost, WinePrefixHost>;

// Texts here are raw bytes (paths as the file system has them), never a lossy conversion.
struct Runner {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env; // added to the launcher's environment

    bool operator==(const Runner&) const = default;
};

struct GameProcess {
    Runner runner;
    std::filesystem::path working_dir;
};

// The host that the game path and the preference `startWith` point to; none when nothing fits.
std::optional<GameHost> detect_game_host(const std::filesystem::path& game,
                                         const std::optional<std::string>& start_with);

// The program, arguments and environment that start the game, or none when the host's program
// does not exist on this computer.
std::optional<Runner> find_runner(const GameHost& host, const std::filesystem::path& game,
                                  const RunnerTable& table);

// Starts the game with an argument vector (no shell), in its working folder, with only the
// standard descriptors inherited. Fails with "cannotStart" (empty detail).
Result<pid_t> spawn_game(const GameProcess& process);

// Leaves a detached thread that waits for `pid` alone and discards its status.
void spawn_game_waiter(pid_t pid);

} // namespace vl
