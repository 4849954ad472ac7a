#include "app/commands/emberlith_setup.hpp"

#include "app/commands/events.hpp"
#include "core/file_io.hpp"
#include "core/game_dir.hpp"
#include "core/package.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vl {
namespace fs = std::filesystem;
using nlohmann::json;

std::optional<std::string> preset_value_text(const std::string& key, const json* chosen, const json& schema) {
    const json* value = nullptr;
    if (chosen) {
        const auto values = chosen->find("values");
        if (values != chosen->end() && values->is_object()) {
            const auto it = values->find(key);
            if (it != values->end()) value = &*it;
        }
    }
    if (!value && schema.is_object()) {
        const auto settings = schema.find("settings");
        if (settings != schema.end() && settings->is_object()) {
            const auto setting = settings->find(key);
            if (setting != settings->end() && setting->is_object()) {
                const auto def = setting->find("default");
                if (def != setting->end()) value = &*def;
            }
        }
    }
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>() ? "1" : "0";
    if (value->is_number()) return value->dump();
    if (value->is_string()) return value->get<std::string>();
    return std::nullopt;
}

IniPairs preset_values_from(std::string_view presets_text, std::string_view schema_text,
                            std::string_view preset_id) {
    const json presets = json::parse(presets_text, nullptr, false);
    if (!presets.is_object()) return {};
    const auto list = presets.find("presets");
    if (list == presets.end() || !list->is_array()) return {};
    json schema = json::parse(schema_text, nullptr, false);
    if (schema.is_discarded()) schema = json::object();

    const json* chosen = nullptr;
    std::vector<std::string> keys;
    for (const json& preset : *list) {
        if (!preset.is_object()) continue;
        const auto id = preset.find("id");
        if (!chosen && id != preset.end() && id->is_string() &&
            id->get_ref<const std::string&>() == preset_id) {
            chosen = &preset;
        }
        const auto values = preset.find("values");
        if (values == preset.end() || !values->is_object()) continue;
        for (const auto& [key, value] : values->items()) keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    IniPairs out;
    for (const auto& key : keys) {
        if (auto text = preset_value_text(key, chosen, schema)) out.emplace_back(key, std::move(*text));
    }
    return out;
}

IniPairs preset_values(const fs::path& game, std::string_view preset_id, const SettingsDocuments& builtin) {
    const auto presets = read_settings_file(game, "presets.json");
    const auto schema = read_settings_file(game, "schema.json");
    return preset_values_from(presets ? std::string_view(*presets) : builtin.presets,
                              schema ? std::string_view(*schema) : builtin.schema, preset_id);
}

std::uint64_t setup_progress(std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double share = std::clamp(seconds / 30.0, 0.0, 1.0);
    return static_cast<std::uint64_t>(share * 0.95 * 1000.0);
}

Result<void> run_emberlith_setup(Runtime& runtime, const fs::path& game, std::string_view locale,
                                 std::size_t index, std::size_t count, EventSink& events) {
    const fs::path folder = game / "Emberlith";
    const fs::path extractor = folder / "lamp_extract.exe";
    if (!is_file_followed(extractor)) return {};

    auto log = open_regular_file(folder / "setup.log", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!log) return fail(std::move(log.error()));
    const UniqueFd log_copy(fcntl(log->get(), F_DUPFD_CLOEXEC, 0));
    if (!log_copy) return fail(Error::from_errno(errno));

    std::vector<std::string> args = {
        extractor.native(),
        "--data",
        (game / "Data").native(),
        "--out",
        (game / "lampdata.bin").native(),
        "--liquids",
        (game / "liquiddata.bin").native(),
        "--liquid-maps",
        "0,1,530,571",
        "--water-textures",
        folder.native(),
        "--stamp",
        (folder / "setup.stamp").native(),
        "--locale",
        std::string(locale),
        "--background",
    };
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, log->get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, log_copy.get(), STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, game.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return fail(coded_error("setupFailed", ""));

    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended < 0) {
            if (errno == EINTR) continue;
            return fail(Error::from_errno(errno));
        }
        if (ended == 0) {
            const auto done = setup_progress(std::chrono::steady_clock::now() - start);
            emit_progress(events, "setup", "Emberlith", done, 1000, 0, index, count);
            runtime.sleep_for(std::chrono::milliseconds(250));
            continue;
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            emit_progress(events, "setup", "Emberlith", 1000, 1000, 0, index, count);
            return {};
        }
        return fail(coded_error("setupFailed", ""));
    }
}

} // namespace vl
