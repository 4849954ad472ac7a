#pragma once
// The graphics package's part of the update-and-launch routine: the renderer INI pairs of a preset
// and the run of the package's extractor.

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

} // namespace vl
