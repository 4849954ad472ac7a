#pragma once
// The graphics package's part of the update-and-launch routine: the renderer INI pairs of a preset
// and the run of the package's extractor.

#include "app/commands/runner.hpp"
#include "app/runtime/bridge.hpp"
#include "app/runtime/runtime.hpp"
#include "core/error.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_read.hpp"

namespace vl {

using IniPairs = std::vector<std::pair<std::string, std::string>>;

// The INI text of one setting: the chosen preset's value when it lists the key, else the
// schema's default. Booleans give "1"/"0", numbers their JSON text, texts themselves; anything
// else (or nothing) gives none.
std::optional<std::string> preset_value_text(const std::string& key, const ojson* chosen, const ojson& schema);

// Every key that any preset touches, in byte order, with its text for `preset_id`, from the
// presets and schema documents. Never fails: a presets document without a presets list gives no
// pairs, a schema without settings no defaults.
IniPairs preset_values_from(const ojson& presets, const ojson& schema, std::string_view preset_id);

// The built-in copies of the settings documents, used when the package has none of its own.
struct SettingsDocuments {
    std::string_view presets;
    std::string_view schema;
};

// The package's Emberlith/settings/<name> when it is valid JSON without a repeated key, else the
// built-in document, else null.
ojson read_json_or_default(const std::filesystem::path& game, std::string_view name,
                           std::string_view builtin);

// preset_values_from over the documents the settings editor is given (read_json_or_default), so
// a preset writes the values the editor shows for it.
IniPairs preset_values(const std::filesystem::path& game, std::string_view preset_id,
                       const SettingsDocuments& builtin);

// The setup step's progress while the extractor runs: rises linearly to 950 of 1000 over the
// first 30 seconds, then stays there.
std::uint64_t setup_progress(std::chrono::steady_clock::duration elapsed);

// Runs <game>/Emberlith/lamp_extract.exe (when it is a file) with its 15 arguments, its output in
// Emberlith/setup.log, polling it every 250 ms on the runtime's timer and reporting "setup"
// progress. A Windows program (one that starts with "MZ") runs through the game's runner with its
// path arguments in Wine's Windows form; any other runs directly. Blocks: run it on the blocking
// pool. Fails with "setupFailed" when the extractor cannot start or ends badly, with "noRunner"
// when a Windows extractor has no runner, with the operating system's error when its log cannot be
// made.
Result<void> run_emberlith_setup(Runtime& runtime, const std::filesystem::path& game, std::string_view locale,
                                 std::size_t index, std::size_t count, EventSink& events,
                                 const GameRunner& runner);

} // namespace vl
