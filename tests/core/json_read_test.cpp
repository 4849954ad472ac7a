/*
 * Checks the JSON parsers and the typed reading built on them. parse_json_doc keeps the later of
 * two equal keys and notes the repeat in a tree shaped like the document, while parse_json_text
 * and parse_json_document refuse the text. read_json then fills maps, vectors and records from
 * such a document through JsonIn::root, and read_record_value does the same for a value built in
 * memory.
 */
#include "core/json_read.hpp"

#include <gtest/gtest.h>

#include "core/records.hpp"

namespace vl {
namespace {

// The repeated keys as (pointer of the object, key), for comparison.
std::set<std::pair<std::string, std::string>> repeats_of(const RepeatedKeys& r, const std::string& at = "") {
    std::set<std::pair<std::string, std::string>> out;
    for (const auto& k : r.keys) out.insert({at, k});
    // Keys are joined without the ~0 and ~1 escapes of a JSON Pointer, so a key with "/" in it
    // would look like two steps.
    for (const auto& [k, below] : r.members) out.merge(repeats_of(*below, at + "/" + k));
    for (const auto& [i, below] : r.items) out.merge(repeats_of(*below, at + "/" + std::to_string(i)));
    return out;
}

TEST(JsonDoc, NotesRepeatedKeysPerObject) {
    auto doc =
        parse_json_doc(R"({"a": 1, "b": {"a": 2, "x/y~": 0, "x/y~": 1}, "l": [{"k": 1, "k": 2}], "a": 3})");
    ASSERT_TRUE(doc) << doc.error().full_text();
    // A repeat belongs to one object: "a" is repeated at the root, but the "a" inside b stands
    // alone there and is not counted.
    const std::set<std::pair<std::string, std::string>> expected = {{"", "a"}, {"/b", "x/y~"}, {"/l/0", "k"}};
    EXPECT_EQ(repeats_of(doc->repeated), expected);
    EXPECT_EQ(doc->value["a"], 3) << "the DOM keeps the later value";
}

TEST(JsonDoc, ArrayIndexesCountScalarsAndContainers) {
    auto doc = parse_json_doc(R"([1, [], {"k": 0}, "s", {"k": 0, "k": 1}])");
    ASSERT_TRUE(doc);
    // Index 4 is right only if the number, the string and both containers before it are counted;
    // the object at 2 repeats nothing and leaves no entry.
    const std::set<std::pair<std::string, std::string>> expected = {{"/4", "k"}};
    EXPECT_EQ(repeats_of(doc->repeated), expected);
}

TEST(JsonDoc, RepeatsInsideAReplacedValueGoWithIt) {
    // The inner object is dropped for the later "": its own repeat must not be blamed on the 3.
    auto doc = parse_json_doc(R"({"":{"":2,"":3},"":3})");
    ASSERT_TRUE(doc);
    // ("", "") is the root's own repeat; the dropped inner one would appear as ("/", "").
    EXPECT_EQ(repeats_of(doc->repeated), (std::set<std::pair<std::string, std::string>>{{"", ""}}));
    // A later value keeps the repeats it has itself.
    doc = parse_json_doc(R"({"a":{"k":1,"k":2},"a":{"j":1,"j":2}})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(repeats_of(doc->repeated),
              (std::set<std::pair<std::string, std::string>>{{"", "a"}, {"/a", "j"}}));
}

TEST(JsonDoc, DepthIsCappedBeforeAnythingIsBuilt) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse_json_doc(nested(kMaxJsonDepth)));
    // The limit is inclusive: 64 levels parse and 65 do not.
    auto deep = parse_json_doc(nested(kMaxJsonDepth + 1));
    ASSERT_FALSE(deep);
    EXPECT_NE(deep.error().full_text().find("nesting deeper than 64"), std::string::npos);
    // A depth bomb is refused quickly and in little memory: 5 MB of brackets.
    EXPECT_FALSE(parse_json_doc(nested(2'500'000)));
    EXPECT_FALSE(parse_json_text(std::string(2'500'000, '{')));
    EXPECT_FALSE(parse_json_doc(R"({"news":[)" + nested(100'000) + "]}"));
}

TEST(JsonDoc, RefusesAnythingButOneValue) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the bytes after a NUL, which a plain C string would lose; a NUL after a
    // complete value counts as trailing text. A leading byte order mark is refused too.
    for (auto text : {""sv, " "sv, "{"sv, "{} []"sv, "[1,]"sv, "{'a': 1}"sv, "nul"sv, "1 2"sv,
                      "{\"a\":1}\0"sv, "{}\0garbage"sv, "\xEF\xBB\xBF{}"sv, "\xEF\xBB\xBF 7"sv})
        EXPECT_FALSE(parse_json_doc(text)) << text;
    EXPECT_TRUE(parse_json_doc(" \t\r\n 7 \n"));
    for (auto text : {"{}\0garbage"sv, "\xEF\xBB\xBF{}"sv, "[1] x"sv})
        EXPECT_FALSE(parse_json_text(text)) << text;
    EXPECT_EQ(parse_json_text(R"( {"b":1,"a":[true]} )").value(), (nlohmann::json{{"a", {true}}, {"b", 1}}));
}

// Untyped documents have no map to keep a later value in: a repeat anywhere refuses them.
TEST(JsonDoc, UntypedDocumentsRefuseEveryRepeatedKey) {
    for (const char* text : {R"({"a":1,"a":1})", R"({"l":[{"x":{"k":1,"k":2}}]})", R"([{}, {"":0,"":0}])"}) {
        const auto sorted = parse_json_text(text);
        ASSERT_FALSE(sorted) << text;
        // rfind at position 0 tests for a prefix.
        EXPECT_EQ(sorted.error().message_text().rfind("duplicate field `", 0), 0u) << text;
        EXPECT_FALSE(parse_json_document(text)) << text;
    }
    // The same key in two separate objects is no repeat, and the dump shows that member order is
    // kept, b before a.
    EXPECT_EQ(parse_json_document(R"({"b":{"k":1},"a":[{"k":2}]})").value().dump(), R"({"b":{"k":1},"a":[{"k":2}]})");
}

TEST(ReadRecord, MapOfRecordsKeepsTheLaterEntry) {
    std::map<std::string, Notice> notices;
    auto doc =
        parse_json_doc(R"({"n": {"id": "1", "text": {}}, "n": {"id": "2", "text": {}}, "m": ["3", "", {}]})");
    ASSERT_TRUE(doc);
    // The array under "m" is a record given by position, its first item being the id.
    ASSERT_TRUE(read_json(JsonIn::root(*doc), notices));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices.at("n").id, "2");
    EXPECT_EQ(notices.at("m").id, "3");
}

TEST(ReadRecord, NestedContainers) {
    std::vector<std::map<std::string, std::optional<std::string>>> nested;
    auto doc = parse_json_doc(R"([{"a": null, "b": "x"}, {}])");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(read_json(JsonIn::root(*doc), nested));
    ASSERT_EQ(nested.size(), 2u);
    // null becomes an entry without a value, not a missing entry; at() would throw if the key had
    // been left out.
    EXPECT_EQ(nested[0].at("a"), std::nullopt);
    EXPECT_EQ(nested[0].at("b"), std::optional<std::string>("x"));
    auto bad = parse_json_doc(R"([{"a": 1}])");
    ASSERT_TRUE(bad);
    auto r = read_json(JsonIn::root(*bad), nested);
    ASSERT_FALSE(r);
    // The error holds the path to the bad value: item 0, key a.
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
