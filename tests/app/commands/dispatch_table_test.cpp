/*
 * Checks the fixed table of commands without running any of them: the names and their order, how
 * each command is run, and which arguments it takes. Lookup by name gives an entry, and
 * extract_args applies that entry's argument list to a JSON payload. The result is either values
 * addressed by position or the text of the first error. A change to the table has to be matched by
 * the lists here.
 */
#include "app/commands/dispatch.hpp"

#include <set>

#include <gtest/gtest.h>

namespace vl {
namespace {

using nlohmann::json;

// The order counts as well as the names: entry i of the table must be names[i]. Adding, renaming
// or moving a command means editing this list.
TEST(CommandTable, HoldsTheTwentyTwoNamesExactly) {
    const std::vector<std::string> names = {
        "status", "find_games",         "check_game",          "set_prefs",
        "play",   "read_settings",      "write_settings",      "repair",
        "pause",  "rollback_emberlith", "uninstall_emberlith", "install_emberlith",
        "news",   "account_login",      "account_logout",      "account_details",
        "spots",  "spot_screenshot",    "send_report",         "news_page",
        "open",   "launcher_update"};
    // Stops the test on a different size, so that the loop below cannot index past the end of the
    // table.
    ASSERT_EQ(command_table().size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(command_table()[i].name, names[i]);
        ASSERT_NE(find_command(names[i]), nullptr) << names[i];
        EXPECT_EQ(find_command(names[i])->name, names[i]);
    }
    using namespace std::string_view_literals;
    // Near misses have to fail: another letter case, a shortened or lengthened name, a trailing
    // space and the empty name. The sv suffix keeps all six characters of "play\0x"; a comparison
    // that stopped at the zero byte would take it for "play".
    for (std::string_view other :
         {"Status"sv, "STATUS"sv, "statu"sv, "status "sv, ""sv, "play\0x"sv, "news_page2"sv})
        EXPECT_EQ(find_command(other), nullptr) << other;
    EXPECT_EQ(command_not_found_text("Status"), "Command Status not found");
}

// Ten commands answer within the dispatching call. The comparison runs both ways, so a new command
// missing from this set is expected to run as a task.
TEST(CommandTable, ShortCommandsRunAtOnceAndTheOthersAsTasks) {
    const std::set<std::string_view> at_once = {
        "check_game",         "read_settings",       "write_settings", "repair",          "pause",
        "rollback_emberlith", "uninstall_emberlith", "spots",          "spot_screenshot", "open"};
    for (const auto& spec : command_table())
        EXPECT_EQ(spec.runs == Runs::AtOnce, at_once.contains(spec.name)) << spec.name;
}

// Argument cases: the first failing argument in table order decides the text.
TEST(CommandTable, ExtractsArgumentsInTableOrder) {
    // A null error marks a payload that must be accepted.
    struct Case {
        const char* command;
        const char* payload;
        const char* error;
    };
    // With {"number":1,"screenshot":"no"} the text names `saved`: it comes before `screenshot` in
    // the table, so its absence is reported and the wrong type after it is not. Likewise a missing
    // `username` hides the bad `code`. Commands without arguments accept an empty object, null or
    // an array, and set_prefs accepts even 7, because extraction takes any value for `prefs`.
    const Case cases[] = {
        {"status", R"({})",
         "invalid args `refresh` for command `status`: command status missing required key refresh"},
        {"status", R"({"refresh":"yes"})",
         "invalid args `refresh` for command `status`: invalid type: string \"yes\", expected a boolean"},
        {"status", R"({"refresh":false})", nullptr},
        {"send_report", R"({"number":-1,"saved":"s","message":"m","screenshot":true})",
         "invalid args `number` for command `send_report`: invalid value: integer `-1`, expected u32"},
        {"send_report", R"({"number":4294967296,"saved":"s","message":"m","screenshot":true})",
         "invalid args `number` for command `send_report`: invalid value: integer `4294967296`, expected "
         "u32"},
        {"send_report", R"({"number":1.5,"saved":"s","message":"m","screenshot":true})",
         "invalid args `number` for command `send_report`: invalid type: floating point `1.5`, expected u32"},
        {"send_report", R"({"number":4294967295,"saved":"s","message":"m","screenshot":true})", nullptr},
        {"send_report", R"({"number":1,"screenshot":"no"})",
         "invalid args `saved` for command `send_report`: command send_report missing required key saved"},
        {"account_login", R"({"username":"a","password":"b"})", nullptr},
        {"account_login", R"({"username":"a","password":"b","code":null})", nullptr},
        {"account_login", R"({"username":"a","password":"b","code":5})",
         "invalid args `code` for command `account_login`: invalid type: integer `5`, expected a string"},
        {"account_login", R"({"password":"b","code":5})",
         "invalid args `username` for command `account_login`: command account_login missing required key "
         "username"},
        {"open", R"({"what":"logs"})", nullptr},
        {"news", R"({})", nullptr},
        {"news", R"(null)", nullptr},
        {"account_logout", R"([])", nullptr},
        {"set_prefs", R"({"prefs":7})", nullptr},
        {"set_prefs", R"({"pref":{}})",
         "invalid args `prefs` for command `set_prefs`: command set_prefs missing required key prefs"},
        {"news_page", R"({"kind":"changelog","page":0})", nullptr},
        {"write_settings", R"({"values":{"k":1}})",
         "invalid args `values` for command `write_settings`: invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases) {
        const CommandSpec* spec = find_command(c.command);
        ASSERT_NE(spec, nullptr);
        auto args = extract_args(spec->name, spec->args, json::parse(c.payload));
        if (c.error) {
            ASSERT_FALSE(args.has_value()) << c.command << " " << c.payload;
            EXPECT_EQ(args.error(), c.error);
        } else {
            // The streamed text is evaluated only when the expectation fails, so error() is not
            // called on a result that holds values.
            EXPECT_TRUE(args.has_value()) << c.command << " " << c.payload << ": " << args.error();
        }
    }
}

// Values are read by their position in the table: 0 is number, 1 saved, 2 message and 3
// screenshot. The number is the largest u32, which a signed 32-bit step on the way would spoil.
TEST(CommandTable, ExtractedValuesKeepTheirTypes) {
    const CommandSpec* spec = find_command("send_report");
    auto args =
        extract_args(spec->name, spec->args,
                     json::parse(R"({"number":4294967295,"saved":"s","message":"m","screenshot":true})"));
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(args->u32(0), 4294967295u);
    EXPECT_EQ(args->text(1), "s");
    EXPECT_EQ(args->text(2), "m");
    EXPECT_TRUE(args->flag(3));
    // An omitted optional argument still takes up its position, so index 2 can be read and holds
    // no text.
    const CommandSpec* login = find_command("account_login");
    auto none = extract_args(login->name, login->args, json::parse(R"({"username":"a","password":"b"})"));
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->optional_text(2).has_value());
}

} // namespace
} // namespace vl
