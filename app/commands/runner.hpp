#pragma once
// How the game is started: what the game folder's path says about its environment (GameHost),
// the program that runs it (Runner), and the started process with a thread that reaps it.

#include "app/platform/runner_paths.hpp"
#include "app/platform/spawn.hpp"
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
    // The Wine prefix the game lies in (the folder that holds drive_c), if any.
    std::optional<std::filesystem::path> prefix;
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

// How one game folder runs on this system: its host and the table of runner programs. The game
// and any Windows program started beside it go through the same runner.
struct GameRunner {
    std::optional<GameHost> host;
    RunnerTable table;
};

struct GameProcess {
    Runner runner;
    std::filesystem::path working_dir;
};

// The host that the game path and the preference `startWith` point to; none when nothing fits (a
// game in a plain folder).
std::optional<GameHost> detect_game_host(const std::filesystem::path& game,
                                         const std::optional<std::string>& start_with);

// The program, arguments and environment that start the game, or none when the host's program is
// not a regular executable file on this computer. Without a host, the table decides: plain Wine
// with its default prefix where that is the rule (Linux), none elsewhere.
std::optional<Runner> find_runner(const std::optional<GameHost>& host, const std::filesystem::path& game,
                                  const RunnerTable& table);

// How another Windows program (`program`, a path) runs beside the game: through the game's runner,
// with the same prefix or bottle. The caller appends the program's own arguments. None where the
// host's runner cannot start a program by path (an application bundle, or applications started by
// name) or does not exist.
std::optional<Runner> windows_program_runner(const std::optional<GameHost>& host, const RunnerTable& table,
                                             const std::string& program);

// The Windows form Wine gives a path on its default Z: drive: "Z:" and the absolute path with
// backslashes.
std::string wine_windows_path(const std::filesystem::path& path);

// Starts the game with an argument vector (no shell), in its working folder, with only the
// standard descriptors inherited. Fails with "cannotStart" (empty detail).
Result<pid_t> spawn_game(const GameProcess& process);

// Leaves a detached thread that waits for `pid` alone and discards its status.
void spawn_game_waiter(pid_t pid);

} // namespace vl
