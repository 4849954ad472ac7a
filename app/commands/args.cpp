/*
 * Turns one key of a JSON payload into a checked C++ value, or into the complete error text for
 * the page. Each extractor looks its key up through one shared helper, tests the JSON type before
 * reading the value, and builds any error from the command name, the key and a reason. Nothing is
 * kept between calls and the payload is only read, so extractors can run in any order.
 */
#include "app/commands/args.hpp"

namespace vl {

using nlohmann::json;

namespace {

// The result points into `payload` and must not outlive it. A payload that is not an object gives
// null just as an absent key does, so callers treat both alike. A key that holds JSON null is
// found and gives a real pointer.
const json* find_key(const json& payload, std::string_view key) {
    if (!payload.is_object()) return nullptr;
    auto it = payload.find(key);
    return it == payload.end() ? nullptr : &*it;
}

std::string type_mismatch(const json& found, std::string_view expected) {
    return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

std::unexpected<std::string> missing(std::string_view command, std::string_view key) {
    return std::unexpected(arg_error_text(command, key, missing_key_reason(command, key)));
}

std::unexpected<std::string> wrong(std::string_view command, std::string_view key, std::string reason) {
    return std::unexpected(arg_error_text(command, key, reason));
}

} // namespace

std::string arg_error_text(std::string_view command, std::string_view key, std::string_view reason) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += reason;
    return text;
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

// Scalars are named together with their value, arrays and objects only by kind, so the text does
// not grow with the size of a container.
std::string describe_json_value(const json& value) {
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case json::value_t::string:
        // dump() supplies the surrounding quotes and escapes any inside the text, so no quotes are
        // added here.
        return "string " + value.dump();
    case json::value_t::array:
        return "sequence";
    case json::value_t::object:
        return "map";
    default:
        return "bytes";
    }
}

ArgResult<bool> arg_bool(std::string_view command, const json& payload, std::string_view key) {
    const json* v = find_key(payload, key);
    if (!v) return missing(command, key);
    if (!v->is_boolean()) return wrong(command, key, type_mismatch(*v, "a boolean"));
    return v->get<bool>();
}

ArgResult<std::string> arg_text(std::string_view command, const json& payload, std::string_view key) {
    const json* v = find_key(payload, key);
    if (!v) return missing(command, key);
    if (!v->is_string()) return wrong(command, key, type_mismatch(*v, "a string"));
    return v->get<std::string>();
}

ArgResult<std::optional<std::string>> arg_optional_text(std::string_view command, const json& payload,
                                                        std::string_view key) {
    const json* v = find_key(payload, key);
    // Null must be accepted before the string test, which would otherwise reject it as a wrong
    // type.
    if (!v || v->is_null()) return std::optional<std::string>();
    if (!v->is_string()) return wrong(command, key, type_mismatch(*v, "a string"));
    return std::optional<std::string>(v->get<std::string>());
}

// Range failures read "invalid value" and type failures "invalid type". For example 4294967296 is
// unsigned but above the limit and gives "invalid value: integer `4294967296`, expected u32",
// while 5.0 is stored as a float, passes both integer branches and gives "invalid type: floating
// point `5.0`, expected u32".
ArgResult<std::uint32_t> arg_u32(std::string_view command, const json& payload, std::string_view key) {
    const json* v = find_key(payload, key);
    if (!v) return missing(command, key);
    constexpr std::uint64_t max = 4294967295u;
    if (v->is_number_unsigned()) {
        if (v->get<std::uint64_t>() > max)
            return wrong(command, key, "invalid value: " + describe_json_value(*v) + ", expected u32");
        return static_cast<std::uint32_t>(v->get<std::uint64_t>());
    }
    if (v->is_number_integer()) {
        // nlohmann keeps non-negative integers unsigned, so a signed one here is negative.
        std::int64_t n = v->get<std::int64_t>();
        if (n < 0 || static_cast<std::uint64_t>(n) > max)
            return wrong(command, key, "invalid value: " + describe_json_value(*v) + ", expected u32");
        return static_cast<std::uint32_t>(n);
    }
    return wrong(command, key, type_mismatch(*v, "u32"));
}

ArgResult<json> arg_value(std::string_view command, const json& payload, std::string_view key) {
    const json* v = find_key(payload, key);
    if (!v) return missing(command, key);
    return *v;
}

ArgResult<std::map<std::string, std::string>> arg_text_map(std::string_view command, const json& payload,
                                                           std::string_view key) {
    const json* v = find_key(payload, key);
    if (!v) return missing(command, key);
    if (!v->is_object()) return wrong(command, key, type_mismatch(*v, "a map"));
    std::map<std::string, std::string> out;
    for (auto it = v->begin(); it != v->end(); ++it) {
        // One value that is not a string fails the whole map. The error describes that inner value
        // but names the outer `key`, not the entry it was found under.
        if (!it->is_string()) return wrong(command, key, type_mismatch(*it, "a string"));
        out[it.key()] = it->get<std::string>();
    }
    return out;
}

} // namespace vl
