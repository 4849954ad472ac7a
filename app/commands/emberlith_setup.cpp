/*
 * Turns a settings preset into renderer INI pairs, and runs the package's extractor as a child
 * process. For the pairs, the presets and schema documents are loaded, the keys of the presets are
 * merged into one list, and each key is resolved to text. For the extractor, the launch is
 * prepared directly or through Wine, its output is pointed at a log, and the child is polled until
 * it ends. The two halves share no state: unusable input shortens the list of pairs, while trouble
 * with the extractor comes back as an error.
 */
#include "app/commands/emberlith_setup.hpp"

#include "app/runtime/events.hpp"
#include "core/file_io.hpp"
#include "core/game_dir.hpp"
#include "core/json_read.hpp"
#include "core/package.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vl {
namespace fs = std::filesystem;

// The schema is consulted only when the preset lacks the key, not when its value is unusable. A
// preset value of null with a schema default of 3 therefore gives none, not "3".
std::optional<std::string> preset_value_text(const std::string& key, const ojson* chosen, const ojson& schema) {
    const ojson* value = nullptr;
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

// Keys are gathered from every preset, not just the chosen one, so that switching presets also
// resets what another preset had set. With A listing x and B listing y = 2, choosing B gives x its
// schema default and y "2". An unknown id leaves nothing chosen, and the keys then take their
// defaults.
IniPairs preset_values_from(const ojson& presets, const ojson& schema, std::string_view preset_id) {
    if (!presets.is_object()) return {};
    const auto list = presets.find("presets");
    if (list == presets.end() || !list->is_array()) return {};

    const ojson* chosen = nullptr;
    std::vector<std::string> keys;
    for (const ojson& preset : *list) {
        if (!preset.is_object()) continue;
        const auto id = preset.find("id");
        // The first preset with the wanted id wins; a later one with the same id still adds its
        // keys below.
        if (!chosen && id != preset.end() && id->is_string() &&
            id->get_ref<const std::string&>() == preset_id) {
            chosen = &preset;
        }
        const auto values = preset.find("values");
        if (values == preset.end() || !values->is_object()) continue;
        for (const auto& [key, value] : values->items()) keys.push_back(key);
    }
    // Sorting must come first, because unique drops only neighbouring duplicates.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    IniPairs out;
    for (const auto& key : keys) {
        // A key without usable text is left out, not paired with an empty value.
        if (auto text = preset_value_text(key, chosen, schema)) out.emplace_back(key, std::move(*text));
    }
    return out;
}

// The final null is harmless to preset_values_from, which takes it for a document without presets
// or without settings.
ojson read_json_or_default(const fs::path& game, std::string_view name, std::string_view builtin) {
    if (const auto text = read_settings_file(game, name))
        if (auto value = parse_json_document(*text)) return std::move(*value);
    if (auto value = parse_json_document(builtin)) return std::move(*value);
    return nullptr;
}

IniPairs preset_values(const fs::path& game, std::string_view preset_id, const SettingsDocuments& builtin) {
    return preset_values_from(read_json_or_default(game, "presets.json", builtin.presets),
                              read_json_or_default(game, "schema.json", builtin.schema), preset_id);
}

std::uint64_t setup_progress(std::chrono::steady_clock::duration elapsed) {
    // At 15 seconds the share is 0.5, which gives 475. The last 50 steps are kept for the real
    // exit, so the bar cannot look finished while the extractor still runs.
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double share = std::clamp(seconds / 30.0, 0.0, 1.0);
    return static_cast<std::uint64_t>(share * 0.95 * 1000.0);
}

namespace {

// Whether the file starts with the signature of a Windows program.
bool is_windows_program(const fs::path& path) {
    auto head = read_file_head(path, 2);
    return head && *head == "MZ";
}

} // namespace

Result<void> run_emberlith_setup(Runtime& runtime, const fs::path& game, std::string_view locale,
                                 std::size_t index, std::size_t count, EventSink& events,
                                 const GameRunner& runner) {
    const fs::path folder = game / "Emberlith";
    const fs::path extractor = folder / "lamp_extract.exe";
    // A package without an extractor counts as success, with no log and no progress event.
    if (!is_file_followed(extractor)) return {};

    // A Windows extractor can only run through Wine, which reads its paths in Windows form.
    SpawnRequest request;
    // The file's first bytes decide, since the fixed name ends in .exe for a native extractor too.
    const bool windows = is_windows_program(extractor);
    if (windows) {
        auto through = windows_program_runner(runner.host, runner.table, extractor.native());
        if (!through) return fail(coded_error("noRunner", ""));
        request.program = std::move(through->program);
        // These arguments belong to the runner and must stay in front; the extractor's own are
        // appended after them.
        request.args = std::move(through->args);
        request.env = std::move(through->env);
    } else {
        request.program = extractor.native();
    }
    const auto path_arg = [windows](const fs::path& p) {
        return windows ? wine_windows_path(p) : p.native();
    };

    auto log = open_regular_file(folder / "setup.log", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!log) return fail(std::move(log.error()));
    // The duplicate shares the log's file offset, so standard output and standard error follow one
    // another in the log and do not overwrite each other.
    const UniqueFd log_copy(fcntl(log->get(), F_DUPFD_CLOEXEC, 0));
    if (!log_copy) return fail(Error::from_errno(errno));

    for (std::string a :
         {std::string("--data"), path_arg(game / "Data"), std::string("--out"),
          path_arg(game / "lampdata.bin"), std::string("--liquids"), path_arg(game / "liquiddata.bin"),
          std::string("--liquid-maps"), std::string("0,1,530,571"), std::string("--water-textures"),
          path_arg(folder), std::string("--stamp"), path_arg(folder / "setup.stamp"), std::string("--locale"),
          std::string(locale), std::string("--background")}) {
        request.args.push_back(std::move(a));
    }
    // Standard input stays the launcher's; both output streams go to the log.
    request.working_dir = game;
    request.out = log->get();
    request.err = log_copy.get();
    const auto spawned = spawn_program(request);
    if (!spawned) return fail(coded_error("setupFailed", ""));
    const pid_t pid = *spawned;

    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int status = 0;
        // WNOHANG makes this return 0 while the child runs, which leaves room for progress events.
        // Once it returns the pid, the child is reaped and must not be waited for again.
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended < 0) {
            // An interrupted wait says nothing about the child, so it is simply repeated.
            if (errno == EINTR) continue;
            return fail(Error::from_errno(errno));
        }
        if (ended == 0) {
            const auto done = setup_progress(std::chrono::steady_clock::now() - start);
            emit_progress(events, "setup", "Emberlith", done, 1000, 0, index, count);
            runtime.sleep_for(std::chrono::milliseconds(250));
            continue;
        }
        // A child killed by a signal has no exit status and falls through to the failure, as a
        // nonzero exit does.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            emit_progress(events, "setup", "Emberlith", 1000, 1000, 0, index, count);
            return {};
        }
        return fail(coded_error("setupFailed", ""));
    }
}

} // namespace vl
