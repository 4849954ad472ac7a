#include "app/commands/emberlith_setup.hpp"

#include <algorithm>

namespace vl {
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
        if (!chosen && id != preset.end() && id->is_string() && id->get_ref<const std::string&>() == preset_id) {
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

} // namespace vl
