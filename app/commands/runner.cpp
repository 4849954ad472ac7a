#include "app/commands/runner.hpp"

#include "app/platform/reaper.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

extern char** environ;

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
    return parts(a) == parts(b);
}

bool ends_with_app(const std::string& name) { return unicode_lower(name).ends_with(".app"); }

} // namespace

std::optional<GameHost> detect_game_host(const fs::path& game, const std::optional<std::string>& start_with) {
    const std::vector<std::string> names = named_components(game);
    size_t k = 0;
    while (k < names.size() && !iequals_ascii(names[k], "drive_c")) ++k;
    // The folder that holds drive_c, when drive_c is not the path's first name.
    std::optional<fs::path> prefix;
    if (k < names.size() && k >= 1) prefix = normalize_path(game, k);

    std::optional<GameHost> host;
    for (size_t j = 0; j < names.size() && !host; ++j) {
        if (ends_with_app(names[j])) host = AppBundleHost{normalize_path(game, j + 1)};
    }
    if (!host && prefix) {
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
    if (std::holds_alternative<CrossOverBottleHost>(*host)) return name == "crossover.app" ? host : chosen;
    if (std::holds_alternative<ContainerWrapperHost>(*host)) return name == "whisky.app" ? host : chosen;
    if (const auto* bundle = std::get_if<AppBundleHost>(&*host)) {
        return same_components(bundle->bundle, app) ? host : chosen;
    }
    return chosen;
}

namespace {

// A program that can be run: a regular file (links followed) with execute permission. A folder or
// a plain file of that name is passed over, as a shell passes over it on PATH.
bool is_runnable(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::optional<fs::path> first_runnable(const std::vector<fs::path>& candidates) {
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
    if (host && table.open_program && std::holds_alternative<StartWithAppHost>(*host)) return std::nullopt;
    return direct_runner(host, table, program);
}

std::string wine_windows_path(const fs::path& path) {
    std::string text = fs::absolute(path).lexically_normal().native();
    for (char& c : text)
        if (c == '/') c = '\\';
    return "Z:" + text;
}

std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& added) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [k, v] : added) replaced = replaced || k == name;
        if (!replaced) env.emplace_back(entry);
    }
    for (const auto& [k, v] : added) env.push_back(k + "=" + v);
    return env;
}

namespace {

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

} // namespace

Result<pid_t> spawn_game(const GameProcess& process) {
    const auto cannot_start = [] { return fail(coded_error("cannotStart", "")); };
    std::vector<std::string> argv_text;
    argv_text.push_back(process.runner.program);
    for (const auto& a : process.runner.args) argv_text.push_back(a);
    std::vector<std::string> env_text = child_environment(process.runner.env);
    std::vector<char*> argv = pointers(argv_text);
    std::vector<char*> envp = pointers(env_text);

    SpawnSetup s;
    // The game gets the standard streams only: no socket, log or download of the launcher.
    if (posix_spawn_file_actions_addclosefrom_np(&s.actions, 3) != 0) return cannot_start();
    if (posix_spawn_file_actions_addchdir_np(&s.actions, process.working_dir.c_str()) != 0) {
        return cannot_start();
    }
    // Start the game with a clean signal state, whatever the launcher's threads block or ignore.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&s.attr, &none);
    posix_spawnattr_setsigdefault(&s.attr, &all);
    posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &s.actions, &s.attr, argv.data(), envp.data()) != 0) return cannot_start();
    return pid;
}

void spawn_game_waiter(pid_t pid) { reap_in_background(pid); }

} // namespace vl
