#pragma once
// The one command handler of the page: matches the 22 command names, extracts each command's
// arguments strictly and in table order, runs the short commands on the calling thread and the
// others as detached tasks, and answers every call exactly once.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/args.hpp"
#include "app/commands/context.hpp"
#include "app/commands/reply.hpp"
#include "app/runtime/bridge.hpp"

namespace vl {

enum class ArgKind { Bool, Text, OptionalText, U32, Value, TextMap };

struct ArgSpec {
    std::string_view key;
    ArgKind kind;
};

// The extracted arguments of one call, by position in the command's argument list.
class Args {
public:
    using Value = std::variant<bool, std::string, std::optional<std::string>, std::uint32_t, nlohmann::json,
                               std::map<std::string, std::string>>;

    explicit Args(std::vector<Value> values) : values_(std::move(values)) {}
    bool flag(std::size_t i) const { return std::get<bool>(values_.at(i)); }
    const std::string& text(std::size_t i) const { return std::get<std::string>(values_.at(i)); }
    const std::optional<std::string>& optional_text(std::size_t i) const {
        return std::get<std::optional<std::string>>(values_.at(i));
    }
    std::uint32_t u32(std::size_t i) const { return std::get<std::uint32_t>(values_.at(i)); }
    const nlohmann::json& value(std::size_t i) const { return std::get<nlohmann::json>(values_.at(i)); }
    const std::map<std::string, std::string>& text_map(std::size_t i) const {
        return std::get<std::map<std::string, std::string>>(values_.at(i));
    }

private:
    std::vector<Value> values_;
};

// Extracts `specs` from `payload` in order; the first failure gives the argument error text.
ArgResult<Args> extract_args(std::string_view command, std::span<const ArgSpec> specs,
                             const nlohmann::json& payload);

enum class Runs { AtOnce, Task };

// A command body answers through `reply`, now or later; it never throws on purpose, and an
// exception that escapes it is answered as "other|".
using CommandBody = void (*)(AppContext& ctx, const Args& args, const Reply& reply);

struct CommandSpec {
    std::string_view name;
    Runs runs;
    std::span<const ArgSpec> args;
    CommandBody body;
};

// The 22 commands, in the order of the page's command wrapper.
std::span<const CommandSpec> command_table();
// The command with exactly this name (byte for byte, case-sensitive), or null.
const CommandSpec* find_command(std::string_view name);

// Handles one call; false (and `reply` untouched) when the name is not a command.
bool dispatch_command(AppContext& ctx, std::string name, nlohmann::json payload, ReplyFn reply);
// "Command NAME not found", the carrier's answer to a name that is not a command.
std::string command_not_found_text(std::string_view name);
// A handler for the carrier: dispatches, and rejects an unknown name with the not-found text.
std::function<void(std::string, nlohmann::json, ReplyFn)> command_handler(AppContext& ctx);

} // namespace vl
