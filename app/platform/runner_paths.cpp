/*
 * Builds the ordered lists of places where Wine and CrossOver may be installed. The tables are
 * plain data: no candidate is checked for existence here, so whoever walks one has to test each
 * path. The home folder passes through one filter first, and what depends on it is added only if
 * it survives. The host's table is picked at compile time.
 */
#include "app/platform/runner_paths.hpp"

#include "app/platform/spawn.hpp"

#include <cstdlib>

namespace vl {
namespace fs = std::filesystem;

namespace {

// A missing and a relative home folder both become "none", so the builders have a single case to
// test.
std::optional<fs::path> usable_home(const std::optional<fs::path>& home) {
    if (home && home->is_absolute()) return home;
    return std::nullopt;
}

} // namespace

std::optional<fs::path> RunnerTable::wrapper_wine(std::string_view bundle_id) const {
    // Only the macOS table with a usable home folder sets this, so the Linux table gives none for
    // every bundle id.
    if (!wrapper_support) return std::nullopt;
    return *wrapper_support / bundle_id / "Libraries/Wine/bin/wine64";
}

RunnerTable linux_runner_table(const std::optional<fs::path>& given_home, std::string_view path_env) {
    const auto home = usable_home(given_home);
    RunnerTable t;
    t.default_prefix = true;
    t.crossover_wines.emplace_back("/opt/cxoffice/bin/wine");
    if (home) t.crossover_wines.push_back(*home / "cxoffice/bin/wine");

    // PATH first, as a shell would find it.
    t.plain_wines = path_candidates("wine", path_env);
    for (const char* p :
         {"/usr/bin/wine", "/usr/local/bin/wine", "/usr/lib/wine/wine64", "/usr/lib/wine/wine",
          "/opt/wine-stable/bin/wine", "/opt/wine-staging/bin/wine", "/opt/wine-devel/bin/wine"}) {
        // Duplicates stay: with a PATH of "/usr/bin" the list starts with /usr/bin/wine from PATH
        // and then has it again from here.
        t.plain_wines.emplace_back(p);
    }
    return t;
}

RunnerTable macos_runner_table(const std::optional<fs::path>& given_home) {
    const auto home = usable_home(given_home);
    RunnerTable t;
    t.open_program = "/usr/bin/open";
    const fs::path inner = "Contents/SharedSupport/CrossOver/bin/wine";
    t.crossover_wines.push_back(fs::path("/Applications/CrossOver.app") / inner);
    if (home) {
        t.crossover_wines.push_back(*home / "Applications/CrossOver.app" / inner);
        t.wrapper_support = *home / "Library/Application Support";
    }
    // The order is the preference: `wine` in each of the first six places comes before `wine64` in
    // those same places.
    const char* const wines[] = {
        "/opt/homebrew/bin/wine",
        "/usr/local/bin/wine",
        "/Applications/Wine Stable.app/Contents/Resources/wine/bin/wine",
        "/Applications/Wine Staging.app/Contents/Resources/wine/bin/wine",
        "/Applications/Wine Devel.app/Contents/Resources/wine/bin/wine",
        "/Applications/Wine Crossover.app/Contents/Resources/wine/bin/wine",
        "/opt/homebrew/bin/wine64",
        "/usr/local/bin/wine64",
        "/Applications/Wine Stable.app/Contents/Resources/wine/bin/wine64",
        "/Applications/Wine Staging.app/Contents/Resources/wine/bin/wine64",
        "/Applications/Wine Devel.app/Contents/Resources/wine/bin/wine64",
        "/Applications/Wine Crossover.app/Contents/Resources/wine/bin/wine64",
        "/usr/bin/wine",
    };
    for (const char* p : wines) t.plain_wines.emplace_back(p);
    return t;
}

RunnerTable host_runner_table(const std::optional<fs::path>& home) {
#ifdef __APPLE__
    return macos_runner_table(home);
#else
    const char* path = std::getenv("PATH");
    // An unset PATH counts as empty and adds no candidates, which leaves the fixed places.
    return linux_runner_table(home, path ? path : "");
#endif
}

} // namespace vl
