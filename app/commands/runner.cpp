/*
 * Turns the game folder's path into a process in steps. detect_game_host judges by the folder
 * names which environment the game lies in, and find_runner or windows_program_runner then picks
 * the program, arguments and environment for that host from the RunnerTable. Whether a program can
 * be run is checked only in that second step, and not for the table's open_program. spawn_game
 * starts the result, and spawn_game_waiter takes the process id it gives.
 */
#include "app/commands/runner.hpp"

#include "app/platform/reaper.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"


namespace vl {
namespace fs = std::filesystem;

namespace {

// Named components of a path, as raw bytes: root, "." and ".." do not count.
std::vector<std::string> named_components(const fs::path& p) {
    std::vector<std::string> names;
    for (auto& c : path_components(p.native())) {
        if (c.kind == PathComponent::Kind::Normal) names.push_back(std::move(c.text));
    }
    return names;
}

// Paths compared component by component: repeated separators, inner "." and a trailing
// separator do not count.
bool same_components(const fs::path& a, const fs::path& b) {
    const auto parts = [](const fs::path& p) {
        std::vector<std::pair<PathComponent::Kind, std::string>> out;
        for (auto& c : path_components(p.native())) out.emplace_back(c.kind, std::move(c.text));
        return out;
    };
    // The kind is compared along with the text, and the text byte for byte, so names that differ
    // only in case make different paths.
    return parts(a) == parts(b);
}

bool ends_with_app(const std::string& name) { return unicode_lower(name).ends_with(".app"); }

} // namespace

std::optional<GameHost> detect_game_host(const fs::path& game, const std::optional<std::string>& start_with) {
    const std::vector<std::string> names = named_components(game);
    // k becomes the number of names before the first drive_c, or names.size() when there is none.
    // For /home/u/.wine/drive_c/Game it is 3, and the prefix is /home/u/.wine.
    size_t k = 0;
    while (k < names.size() && !iequals_ascii(names[k], "drive_c")) ++k;
    // The folder that holds drive_c, when drive_c is not the path's first name.
    std::optional<fs::path> prefix;
    if (k < names.size() && k >= 1) prefix = normalize_path(game, k);

    std::optional<GameHost> host;
    // The outermost .app folder wins, and it outranks the drive_c rules below. The count j + 1
    // keeps the bundle's own name in the path.
    for (size_t j = 0; j < names.size() && !host; ++j) {
        if (ends_with_app(names[j])) host = AppBundleHost{normalize_path(game, j + 1)};
    }
    if (!host && prefix) {
        // The rules count back from drive_c: in /Users/u/Library/Application
        // Support/CrossOver/Bottles/Games/drive_c, k is 7, so names[5] and names[4] match and the
        // bottle is names[6], "Games". The tests on k come first because an unsigned index below
        // zero would wrap around.
        if (k >= 3 && names[k - 2] == "Bottles" && names[k - 3] == "CrossOver") {
            host = CrossOverBottleHost{names[k - 1]};
        } else if (k >= 2 && names[k - 2] == ".cxoffice") {
            // CrossOver on Linux keeps its bottles directly in ~/.cxoffice.
            host = CrossOverBottleHost{names[k - 1]};
        } else if (k >= 4 && names[k - 2] == "Bottles" && names[k - 4] == "Containers") {
            host = ContainerWrapperHost{names[k - 3], *prefix};
        } else {
            host = WinePrefixHost{*prefix};
        }
    }

    if (!start_with || start_with->empty()) return host;
    const fs::path app(*start_with);
    const std::string name = unicode_lower(final_name(*start_with));
    const GameHost chosen = StartWithAppHost{app, prefix};
    if (!host) return chosen;
    // A host read from the path stays when the chosen application is the one that belongs to it,
    // since it carries the bottle's name; another application replaces it.
    if (std::holds_alternative<CrossOverBottleHost>(*host)) return name == "crossover.app" ? host : chosen;
    if (std::holds_alternative<ContainerWrapperHost>(*host)) return name == "whisky.app" ? host : chosen;
    if (const auto* bundle = std::get_if<AppBundleHost>(&*host)) {
        return same_components(bundle->bundle, app) ? host : chosen;
    }
    // A bare Wine prefix yields to the chosen application, which still gets that folder through
    // StartWithAppHost::prefix.
    return chosen;
}

namespace {

std::optional<fs::path> first_runnable(const std::vector<fs::path>& candidates) {
    // The order of the table's list is the order of preference.
    for (const auto& c : candidates)
        if (is_runnable(c)) return c;
    return std::nullopt;
}

// The runners that start a program by its path, with the host's prefix or bottle.
std::optional<Runner> direct_runner(const std::optional<GameHost>& host, const RunnerTable& table,
                                    const std::string& program) {
    if (!host) {
        // A plain folder: Wine's default prefix, or the launcher's own WINEPREFIX, which the game
        // inherits with the rest of the environment.
        if (!table.default_prefix) return std::nullopt;
        const auto wine = first_runnable(table.plain_wines);
        if (!wine) return std::nullopt;
        return Runner{wine->native(), {program}, {}};
    }
    if (const auto* h = std::get_if<StartWithAppHost>(&*host)) {
        if (!is_runnable(h->app)) return std::nullopt;
        Runner r{h->app.native(), {program}, {}};
        if (h->prefix) r.env.emplace_back("WINEPREFIX", h->prefix->native());
        return r;
    }
    if (const auto* h = std::get_if<CrossOverBottleHost>(&*host)) {
        const auto wine = first_runnable(table.crossover_wines);
        if (!wine) return std::nullopt;
        // The bottle is selected by argument, not by WINEPREFIX. The program comes last here, as
        // in the other runners of this function, so that a caller can append its arguments.
        return Runner{wine->native(), {"--bottle", h->bottle, program}, {}};
    }
    if (const auto* h = std::get_if<ContainerWrapperHost>(&*host)) {
        const auto wine = table.wrapper_wine(h->bundle_id);
        if (!wine || !is_runnable(*wine)) return std::nullopt;
        return Runner{wine->native(), {program}, {{"WINEPREFIX", h->prefix.native()}}};
    }
    if (const auto* h = std::get_if<WinePrefixHost>(&*host)) {
        const auto wine = first_runnable(table.plain_wines);
        if (!wine) return std::nullopt;
        return Runner{wine->native(), {program}, {{"WINEPREFIX", h->prefix.native()}}};
    }
    return std::nullopt; // an application bundle starts only itself
}

} // namespace

std::optional<Runner> find_runner(const std::optional<GameHost>& host, const fs::path& game,
                                  const RunnerTable& table) {
    const std::string wow = (game / "Wow.exe").native();
    if (host && table.open_program) {
        if (const auto* h = std::get_if<AppBundleHost>(&*host)) {
            // The bundle is opened without the path of Wow.exe, whereas a chosen application below
            // is handed that path to open.
            return Runner{*table.open_program, {"-a", h->bundle.native()}, {}};
        }
        if (const auto* h = std::get_if<StartWithAppHost>(&*host)) {
            return Runner{*table.open_program, {"-a", h->app.native(), wow}, {}};
        }
    }
    return direct_runner(host, table, wow);
}

std::optional<Runner> windows_program_runner(const std::optional<GameHost>& host, const RunnerTable& table,
                                             const std::string& program) {
    // Without open_program the same host is accepted, because direct_runner then executes the
    // application itself with the program as its argument.
    if (host && table.open_program && std::holds_alternative<StartWithAppHost>(*host)) return std::nullopt;
    return direct_runner(host, table, program);
}

std::string wine_windows_path(const fs::path& path) {
    // A relative path is taken from the current directory, and "." and ".." are folded by text,
    // without following symbolic links: /games/./a/../b/Wow.exe gives Z:\games\b\Wow.exe.
    std::string text = fs::absolute(path).lexically_normal().native();
    for (char& c : text)
        if (c == '/') c = '\\';
    return "Z:" + text;
}

Result<pid_t> spawn_game(const GameProcess& process) {
    // The game gets the standard streams only: no socket, log or download of the launcher.
    auto pid = spawn_program(SpawnRequest{process.runner.program, process.runner.args, process.runner.env,
                                          process.working_dir});
    // The cause of the failure is dropped here; the caller sees only the code.
    if (!pid) return fail(coded_error("cannotStart", ""));
    return *pid;
}

void spawn_game_waiter(pid_t pid) { reap_in_background(pid); }

} // namespace vl
