#pragma once
// Strict extraction of command arguments from the page's JSON payload. nlohmann's get<> would
// coerce floats, negatives and booleans; every type here is checked exactly, and a failure gives
// the one argument-error text the page shows.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vl {

// The error is the complete text handed back to the page (it holds no "|").
template <class T>
using ArgResult = std::expected<T, std::string>;

// "invalid args `key` for command `command`: reason"
std::string arg_error_text(std::string_view command, std::string_view key, std::string_view reason);
// The reason for a key that is missing (or a payload that is not an object).
std::string missing_key_reason(std::string_view command, std::string_view key);
// How the JSON reader names a value it did not expect: `integer `5``, `string "x"`, `null`, ...
std::string describe_json_value(const nlohmann::json& value);

ArgResult<bool> arg_bool(std::string_view command, const nlohmann::json& payload, std::string_view key);
ArgResult<std::string> arg_text(std::string_view command, const nlohmann::json& payload,
                                std::string_view key);
// Missing, null or a payload that is not an object give no text; another type is an error.
ArgResult<std::optional<std::string>> arg_optional_text(std::string_view command,
                                                        const nlohmann::json& payload, std::string_view key);
// A JSON integer from 0 to 4294967295; negatives, larger values and fractions are errors.
ArgResult<std::uint32_t> arg_u32(std::string_view command, const nlohmann::json& payload,
                                 std::string_view key);
// Any JSON value; only its absence is an error.
ArgResult<nlohmann::json> arg_value(std::string_view command, const nlohmann::json& payload,
                                    std::string_view key);
// A JSON object whose values are all strings.
ArgResult<std::map<std::string, std::string>>
arg_text_map(std::string_view command, const nlohmann::json& payload, std::string_view key);

} // namespace vl
