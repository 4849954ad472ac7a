#include "app/commands/runner.hpp"

#include "app/platform/reaper.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

#include <spawn.h>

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
    std::optional<GameHost> host;

    for (size_t j = 0; j < names.size() && !host; ++j) {
        if (ends_with_app(names[j])) host = AppBundleHost{normalize_path(game, j + 1)};
    }
    if (!host) {
        size_t k = 0;
        while (k < names.size() && !iequals_ascii(names[k], "drive_c")) ++k;
        if (k < names.size()) {
            if (k >= 3 && names[k - 2] == "Bottles" && names[k - 3] == "CrossOver") {
                host = CrossOverBottleHost{names[k - 1]};
            } else if (k >= 2 && names[k - 2] == ".cxoffice") {
                // CrossOver on Linux keeps its bottles directly in ~/.cxoffice.
                host = CrossOverBottleHost{names[k - 1]};
            } else if (k >= 4 && names[k - 2] == "Bottles" && names[k - 4] == "Containers") {
                host = ContainerWrapperHost{names[k - 3], normalize_path(game, k)};
            } else if (k >= 1) {
                host = WinePrefixHost{normalize_path(game, k)};
            }
        }
    }

    if (!start_with || start_with->empty()) return host;
    const fs::path app(*start_with);
    const std::string name = unicode_lower(final_name(*start_with));
    const GameHost chosen = StartWithAppHost{app};
    if (!host) return chosen;
    if (std::holds_alternative<CrossOverBottleHost>(*host)) return name == "crossover.app" ? host : chosen;
    if (std::holds_alternative<ContainerWrapperHost>(*host)) return name == "whisky.app" ? host : chosen;
    if (const auto* bundle = std::get_if<AppBundleHost>(&*host)) {
        return same_components(bundle->bundle, app) ? host : chosen;
    }
    return chosen;
}

std::optional<Runner> find_runner(const GameHost& host, const fs::path& game, const RunnerTable& table) {
    const auto exists = [](const fs::path& p) {
        std::error_code ec;
        return fs::status(p, ec).type() != fs::file_type::not_found && !ec;
    };
    const std::string wow = (game / "Wow.exe").native();

    if (const auto* h = std::get_if<AppBundleHost>(&host)) {
        if (!table.open_program) return std::nullopt;
        return Runner{*table.open_program, {"-a", h->bundle.native()}, {}};
    }
    if (const auto* h = std::get_if<StartWithAppHost>(&host)) {
        if (!table.open_program) return Runner{h->app.native(), {wow}, {}};
        return Runner{*table.open_program, {"-a", h->app.native(), wow}, {}};
    }
    if (const auto* h = std::get_if<CrossOverBottleHost>(&host)) {
        for (const auto& wine : table.crossover_wines) {
            if (exists(wine)) return Runner{wine.native(), {"--bottle", h->bottle, wow}, {}};
        }
        return std::nullopt;
    }
    if (const auto* h = std::get_if<ContainerWrapperHost>(&host)) {
        const auto wine = table.wrapper_wine(h->bundle_id);
        if (!wine || !exists(*wine)) return std::nullopt;
        return Runner{wine->native(), {wow}, {{"WINEPREFIX", h->prefix.native()}}};
    }
    const auto& prefix = std::get<WinePrefixHost>(host).prefix;
    for (const auto& wine : table.plain_wines) {
        if (exists(wine)) return Runner{wine.native(), {wow}, {{"WINEPREFIX", prefix.native()}}};
    }
    return std::nullopt;
}

namespace {

// The launcher's environment with the runner's variables put in place of any of the same name.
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
