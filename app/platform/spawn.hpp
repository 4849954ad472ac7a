#pragma once
// Starting the programs the launcher runs (the game, the graphics package's extractor, the
// desktop's opener): one way for all of them, with an argument vector (never a shell), a clean
// signal state and no descriptor of the launcher beyond the standard three.

#include "core/error.hpp"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl {

// What a started program gets as one of its standard streams: the launcher's own, /dev/null, or
// (any value from 0 up) that descriptor of the launcher.
inline constexpr int kInheritStream = -1;
inline constexpr int kNullStream = -2;

struct SpawnRequest {
    std::string program;                                  // a path; never looked up on PATH
    std::vector<std::string> args;                        // after the program's own name
    std::vector<std::pair<std::string, std::string>> env; // put into the launcher's environment
    std::optional<std::filesystem::path> working_dir;     // none: the launcher's
    int in = kInheritStream;
    int out = kInheritStream;
    int err = kInheritStream;
};

// Starts the program: no signal blocked and every signal at its default action, whatever the
// calling thread blocks or the launcher ignores; the standard streams as asked; every other
// descriptor closed. The error is the operating system's.
Result<pid_t> spawn_program(const SpawnRequest& request);

// The launcher's environment with `added` put in place of any variable of the same name, as
// "NAME=value" texts.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& added);

// `name` in each absolute entry of `path_env` (a PATH value), in order: relative entries would
// make the program depend on the working folder.
std::vector<std::filesystem::path> path_candidates(std::string_view name, std::string_view path_env);

// A program that can be run: a regular file (links followed) with execute permission. A folder or
// a plain file of that name is passed over, as a shell passes over it on PATH.
bool is_runnable(const std::filesystem::path& path);

} // namespace vl
