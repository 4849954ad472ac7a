#pragma once
// Where the programs that run the Windows game client live on each system: the tables that
// runner discovery walks, built from an injectable home folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

struct RunnerTable {
    // The program that starts an application by name ("-a"); none where applications are run
    // directly and bundles cannot be started.
    std::optional<std::string> open_program;
    // CrossOver's wine, one per installation, in the order they are preferred.
    std::vector<std::filesystem::path> crossover_wines;
    // The folder under which a wrapper application keeps its own Wine, per bundle id; none where
    // no such wrappers exist.
    std::optional<std::filesystem::path> wrapper_support;
    // Plain Wine installations, in the order they are tried.
    std::vector<std::filesystem::path> plain_wines;
    // Whether a game outside any Wine prefix runs with plain Wine and Wine's default prefix; where
    // it does not, such a game has no runner.
    bool default_prefix = false;

    // The wrapper's wine for a bundle id, or none where wrappers do not exist.
    std::optional<std::filesystem::path> wrapper_wine(std::string_view bundle_id) const;
};

// The Linux table: plain Wine from the absolute entries of `path_env` (a PATH value) and the
// usual Debian and WineHQ places, CrossOver under /opt/cxoffice (and a per-user installation in
// the home folder). Without an absolute home folder the candidates built on it are left out: a
// relative one would make them depend on the working folder.
RunnerTable linux_runner_table(const std::optional<std::filesystem::path>& home, std::string_view path_env);

// The macOS table, kept as data for its own tests. Without an absolute home folder the candidates
// built on it are left out.
RunnerTable macos_runner_table(const std::optional<std::filesystem::path>& home);

// The table of the system this build runs on, from the process's PATH.
RunnerTable host_runner_table(const std::optional<std::filesystem::path>& home);

} // namespace vl
