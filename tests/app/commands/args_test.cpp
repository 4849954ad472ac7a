/*
 * Checks how single command arguments are read from a JSON payload, and the exact error text when
 * they cannot be. Each reader gets the command name, the payload and a key, and returns either a
 * value or a text naming both the key and the command. A payload that is not an object is treated
 * like an object without the key.
 */
#include "app/commands/args.hpp"

#include <gtest/gtest.h>

namespace vl {
namespace {

using nlohmann::json;

// Shared by the cases below in which the key cannot be found at all.
const std::string kMissingRefresh =
    "invalid args `refresh` for command `status`: command status missing required key refresh";

// Nothing is converted to a boolean: the text "true" and the number 1 are both refused.
TEST(Args, BoolAcceptsOnlyTrueAndFalse) {
    EXPECT_EQ(arg_bool("status", json::parse(R"({"refresh":false})"), "refresh").value(), false);
    EXPECT_EQ(arg_bool("status", json::parse(R"({"refresh":true})"), "refresh").value(), true);

    struct Case {
        const char* payload;
        std::string error;
    };
    // In the first five payloads the key is absent, including an array, a bare string equal to the
    // key and a key in another letter case. The last three have the key with a value of the wrong
    // type, and null counts as such a value, not as a missing key.
    const Case cases[] = {
        {R"({})", kMissingRefresh},
        {R"([true])", kMissingRefresh},
        {R"(null)", kMissingRefresh},
        {R"("refresh")", kMissingRefresh},
        {R"({"Refresh":true})", kMissingRefresh},
        {R"({"refresh":"true"})", "invalid args `refresh` for command `status`: invalid type: string "
                                  "\"true\", expected a boolean"},
        {R"({"refresh":1})", "invalid args `refresh` for command `status`: invalid type: integer `1`, "
                             "expected a boolean"},
        {R"({"refresh":null})", "invalid args `refresh` for command `status`: invalid type: null, "
                                "expected a boolean"},
    };
    for (const auto& c : cases) {
        auto r = arg_bool("status", json::parse(c.payload), "refresh");
        ASSERT_FALSE(r.has_value()) << c.payload;
        EXPECT_EQ(r.error(), c.error) << c.payload;
        // Coded errors join a code and a detail with '|', as in "noGame|", so an argument error
        // must not contain one.
        EXPECT_EQ(r.error().find('|'), std::string::npos);
    }
}

// Integers outside 0 to 4294967295 are an invalid value, anything else an invalid type. 1.0 is
// refused although it is whole, because the parser keeps it as floating point.
TEST(Args, U32IsAnExactIntegerRange) {
    struct Case {
        const char* value;
        std::optional<std::uint32_t> ok;
        const char* reason;
    };
    // 4294967295 is the largest u32 and 4294967296 the first one refused. 18446744073709551615 is
    // the largest unsigned 64-bit integer; its text must show it in full and not as -1.
    const Case cases[] = {
        {"0", 0u, ""},
        {"7", 7u, ""},
        {"4294967295", 4294967295u, ""},
        {"-1", std::nullopt, "invalid value: integer `-1`, expected u32"},
        {"4294967296", std::nullopt, "invalid value: integer `4294967296`, expected u32"},
        {"18446744073709551615", std::nullopt, "invalid value: integer `18446744073709551615`, expected u32"},
        {"1.5", std::nullopt, "invalid type: floating point `1.5`, expected u32"},
        {"1.0", std::nullopt, "invalid type: floating point `1.0`, expected u32"},
        {"true", std::nullopt, "invalid type: boolean `true`, expected u32"},
        {"\"3\"", std::nullopt, "invalid type: string \"3\", expected u32"},
        {"[3]", std::nullopt, "invalid type: sequence, expected u32"},
    };
    for (const auto& c : cases) {
        // The value is pasted in as JSON source, so "1.0" becomes {"number":1.0} and reaches the
        // reader with the kind the parser gives it.
        json payload = json::parse(std::string(R"({"number":)") + c.value + "}");
        auto r = arg_u32("send_report", payload, "number");
        if (c.ok) {
            ASSERT_TRUE(r.has_value()) << c.value;
            EXPECT_EQ(*r, *c.ok);
        } else {
            ASSERT_FALSE(r.has_value()) << c.value;
            EXPECT_EQ(r.error(), std::string("invalid args `number` for command `send_report`: ") + c.reason);
        }
    }
    EXPECT_EQ(arg_u32("news_page", json::object(), "page").error(),
              "invalid args `page` for command `news_page`: command news_page missing required key page");
}

// Unlike the required readers, this one succeeds when the key is absent, even for an array or a
// bare string.
TEST(Args, OptionalTextTakesMissingAndNullAsNone) {
    for (const char* payload : {R"({})", R"({"code":null})", R"([1,2])", R"("code")"}) {
        auto none = arg_optional_text("account_login", json::parse(payload), "code");
        // There are two layers: the outer one says that reading succeeded, the inner one whether
        // there is a text.
        ASSERT_TRUE(none.has_value()) << payload;
        EXPECT_FALSE(none->has_value()) << payload;
    }
    auto some = arg_optional_text("account_login", json::parse(R"({"code":"123456"})"), "code");
    ASSERT_TRUE(some.has_value() && some->has_value());
    EXPECT_EQ(**some, "123456");
    // Optional does not mean lenient: a value that is present and not null must still be a string.
    auto r = arg_optional_text("account_login", json::parse(R"({"code":5})"), "code");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(
        r.error(),
        "invalid args `code` for command `account_login`: invalid type: integer `5`, expected a string");
}

// Null is refused where a text is needed, but arg_value hands it on as a value and fails only when
// the key is absent.
TEST(Args, TextAndAnyValue) {
    EXPECT_EQ(arg_text("check_game", json::parse(R"({"path":"/g"})"), "path").value(), "/g");
    EXPECT_EQ(arg_text("check_game", json::parse(R"({"path":null})"), "path").error(),
              "invalid args `path` for command `check_game`: invalid type: null, expected a string");
    EXPECT_EQ(arg_value("set_prefs", json::parse(R"({"prefs":[1]})"), "prefs").value(), json::parse("[1]"));
    EXPECT_EQ(arg_value("set_prefs", json::parse(R"({"prefs":null})"), "prefs").value(), json(nullptr));
    EXPECT_EQ(arg_value("set_prefs", json::parse(R"({})"), "prefs").error(),
              "invalid args `prefs` for command `set_prefs`: command set_prefs missing required key prefs");
}

// An empty string is a valid map value. For a wrong one the error names the argument `values`, not
// the inner key "a", and an empty array does not pass for an empty map.
TEST(Args, TextMapNeedsStringValues) {
    auto ok = arg_text_map("write_settings", json::parse(R"({"values":{"a":"1","b":""}})"), "values");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->size(), 2u);
    EXPECT_EQ(
        arg_text_map("write_settings", json::parse(R"({"values":{"a":1}})"), "values").error(),
        "invalid args `values` for command `write_settings`: invalid type: integer `1`, expected a string");
    EXPECT_EQ(arg_text_map("write_settings", json::parse(R"({"values":[]})"), "values").error(),
              "invalid args `values` for command `write_settings`: invalid type: sequence, expected a map");
}

} // namespace
} // namespace vl
