#include "core/json_read.hpp"

#include <gtest/gtest.h>

#include "core/records.hpp"

namespace vl {
namespace {

TEST(JsonDoc, NotesRepeatedKeysPerObject) {
    auto doc =
        parse_json_doc(R"({"a": 1, "b": {"a": 2, "x/y~": 0, "x/y~": 1}, "l": [{"k": 1, "k": 2}], "a": 3})");
    ASSERT_TRUE(doc) << doc.error().full_text();
    const std::set<std::pair<std::string, std::string>> expected = {{"", "a"}, {"/b", "x/y~"}, {"/l/0", "k"}};
    EXPECT_EQ(doc->repeated, expected);
    EXPECT_EQ(doc->value["a"], 3) << "the DOM keeps the later value";
}

TEST(JsonDoc, ArrayIndexesCountScalarsAndContainers) {
    auto doc = parse_json_doc(R"([1, [], {"k": 0}, "s", {"k": 0, "k": 1}])");
    ASSERT_TRUE(doc);
    const std::set<std::pair<std::string, std::string>> expected = {{"/4", "k"}};
    EXPECT_EQ(doc->repeated, expected);
}

TEST(JsonDoc, RefusesAnythingButOneValue) {
    using namespace std::string_view_literals;
    for (auto text :
         {""sv, " "sv, "{"sv, "{} []"sv, "[1,]"sv, "{'a': 1}"sv, "nul"sv, "1 2"sv, "{\"a\":1}\0"sv})
        EXPECT_FALSE(parse_json_doc(text)) << text;
    EXPECT_TRUE(parse_json_doc(" \t\r\n 7 \n"));
}

TEST(ReadRecord, MapOfRecordsKeepsTheLaterEntry) {
    std::map<std::string, Notice> notices;
    auto doc =
        parse_json_doc(R"({"n": {"id": "1", "text": {}}, "n": {"id": "2", "text": {}}, "m": ["3", "", {}]})");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(read_json(JsonIn{&doc->value, "", &*doc}, notices));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices.at("n").id, "2");
    EXPECT_EQ(notices.at("m").id, "3");
}

TEST(ReadRecord, NestedContainers) {
    std::vector<std::map<std::string, std::optional<std::string>>> nested;
    auto doc = parse_json_doc(R"([{"a": null, "b": "x"}, {}])");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(read_json(JsonIn{&doc->value, "", &*doc}, nested));
    ASSERT_EQ(nested.size(), 2u);
    EXPECT_EQ(nested[0].at("a"), std::nullopt);
    EXPECT_EQ(nested[0].at("b"), std::optional<std::string>("x"));
    auto bad = parse_json_doc(R"([{"a": 1}])");
    ASSERT_TRUE(bad);
    auto r = read_json(JsonIn{&bad->value, "", &*bad}, nested);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().full_text().find("/0/a"), std::string::npos) << r.error().full_text();
}

TEST(ReadRecord, ValueInMemoryHasNoRepeats) {
    ojson v = {{"id", "n"}, {"text", {{"en", "hi"}}}, {"url", "https://x"}};
    auto notice = read_record_value<Notice>(v);
    ASSERT_TRUE(notice) << notice.error().full_text();
    EXPECT_EQ(notice->url, std::optional<std::string>("https://x"));
    // A plain (sorted) JSON value converts to the ordered one.
    nlohmann::json plain = {{"id", "n"}, {"text", nlohmann::json::object()}};
    EXPECT_TRUE(read_record_value<Notice>(ojson(plain)));
}

} // namespace
} // namespace vl
