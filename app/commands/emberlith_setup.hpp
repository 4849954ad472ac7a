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

#include <nlohmann/json.hpp>

namespace vl {

using IniPairs = std::vector<std::pair<std::string, std::string>>;

// The INI text of one setting: the chosen preset's value when it lists the key, else the
// schema's default. Booleans give "1"/"0", numbers their JSON text, texts themselves; anything
// else (or nothing) gives none.
std::optional<std::string> preset_value_text(const std::string& key, const nlohmann::json* chosen,
                                             const nlohmann::json& schema);

// Every key that any preset touches, in byte order, with its text for `preset_id`, from the
// texts of presets.json and schema.json. Never fails: an unreadable presets document gives no
// pairs, an unreadable schema no defaults.
IniPairs preset_values_from(std::string_view presets_text, std::string_view schema_text,
                            std::string_view preset_id);

// The built-in copies of the settings documents, used when the package has none of its own.
struct SettingsDocuments {
    std::string_view presets;
    std::string_view schema;
};

// preset_values_from over the package's own Emberlith/settings documents, each replaced by its
// built-in copy when it cannot be read.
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
