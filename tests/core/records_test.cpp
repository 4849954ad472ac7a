/*
 * Covers reading and writing of the feed: a rich sample is checked field by field, small documents
 * show what may be left out, and a table pairs refused documents with a part of their message.
 * Records may come as objects or as arrays with the values in field order, and both forms are
 * mixed here. Written output is checked for key order and read back to an equal feed. The last
 * test looks at the built-in feed, both as text and as a record.
 */
#include "core/records.hpp"

#include <gtest/gtest.h>

namespace vl {
namespace {

// The first realm is an object with an unknown key and a repeated language; the second is an array
// of nine values that ends at managePatches. The notice has no level, and the news list holds four
// different kinds of JSON value, null among them.
constexpr const char* kFeed = R"({
  "realmlist": "logon.example",
  "realms": [
    {"id": "a", "name": "A", "tagline": {"en": "one", "en": "two"}, "patches": ["patch-A.MPQ"],
     "image": "realms/a.webp", "hidden": true, "minSecurity": 3, "badge": "new",
     "backgrounds": ["bg1"], "cacheStamp": "7", "future": {"x": [1]}},
    ["b", "B", {}, ["patch-B.MPQ"], "realms/b.webp", "ice", false, 0, false]
  ],
  "patchesUrl": "https://veskaroth.example/patches/",
  "emberlith": {"stable": "https://veskaroth.example/s.json"},
  "news": [1, "two", {"z": 1, "a": 2}, null],
  "files": [{"path": "sub/a.txt", "url": "https://veskaroth.example/f", "sha256": "AB", "size": 12,
             "realms": ["a"], "requiresEmberlith": true}],
  "notice": {"id": "n1", "text": {"en": "hello"}, "url": null}
})";

TEST(Feed, ReadsEveryRecordAndTheArrayForm) {
    auto feed = read_feed(kFeed);
    ASSERT_TRUE(feed) << feed.error().full_text();
    EXPECT_EQ(feed->realmlist, "logon.example");
    ASSERT_EQ(feed->realms.size(), 2u);
    const RealmDef& a = feed->realms[0];
    EXPECT_EQ(a.tagline.at("en"), "two") << "a repeated key inside a map keeps the later value";
    EXPECT_TRUE(a.hidden);
    EXPECT_EQ(a.minSecurity, 3);
    EXPECT_TRUE(a.managePatches) << "absent managePatches means true";
    EXPECT_EQ(a.badge, std::optional<std::string>("new"));
    EXPECT_EQ(a.cacheStamp, "7");
    const RealmDef& b = feed->realms[1];
    EXPECT_EQ(b.id, "b");
    EXPECT_EQ(b.accent, "ice");
    EXPECT_FALSE(b.managePatches);
    // The array stopped before badge, backgrounds and cacheStamp, so those three take their
    // defaults.
    EXPECT_TRUE(b.backgrounds.empty());
    ASSERT_EQ(feed->news.size(), 4u);
    // With z still before a, the members keep their order instead of being sorted.
    EXPECT_EQ(feed->news[2].dump(), R"({"z":1,"a":2})") << "news items are kept as they are";
    ASSERT_EQ(feed->files.size(), 1u);
    EXPECT_EQ(feed->files[0].size, 12u);
    EXPECT_EQ(feed->files[0].version, "");
    EXPECT_TRUE(feed->files[0].requiresEmberlith);
    // The checks below dereference the optional, so the test has to stop here if it is empty.
    ASSERT_TRUE(feed->notice);
    EXPECT_EQ(feed->notice->level, "");
    EXPECT_EQ(feed->notice->url, std::nullopt);
}

TEST(Feed, OptionalPartsTakeTheirDefaults) {
    // The four required fields and nothing else. An empty emberlith object is enough, but leaving
    // the key out is an error, as the refusal table shows.
    auto feed = read_feed(R"({"realmlist": "h", "realms": [], "patchesUrl": "u", "emberlith": {}})");
    ASSERT_TRUE(feed) << feed.error().full_text();
    EXPECT_TRUE(feed->news.empty());
    EXPECT_TRUE(feed->files.empty());
    EXPECT_FALSE(feed->notice);
    feed =
        read_feed(R"({"realmlist": "h", "realms": [], "patchesUrl": "u", "emberlith": {}, "notice": null})");
    // An explicit null for notice means the same as leaving the key out.
    ASSERT_TRUE(feed);
    EXPECT_FALSE(feed->notice);
    // The required fields are also the first four positions, so an array may stop after them.
    feed = read_feed(R"(["h", [], "u", {}])");
    ASSERT_TRUE(feed) << "the whole feed in array form";
}

TEST(Feed, RefusedDocumentsNameTheCause) {
    // Holds three of the four required fields and no outer braces, so a case can add its own
    // realms, or a second copy of a field, before closing the object.
    const std::string base = R"("realmlist": "h", "patchesUrl": "u", "emberlith": {"stable": "s"})";
    // Left open at the end on purpose: a case appends more fields and then writes the closing
    // brace itself.
    const std::string realm = R"({"id": "a", "name": "A", "patches": [], "image": "i")";
    struct Case {
        std::string text;
        std::string message_part;
    };
    // Places are given as JSON pointers with indexes from 0. A realm array of four values ends
    // before the fifth field, image, and gets the same message as an object without it; 13 values
    // are one more than a realm has fields. In the case with two emberlith keys the second value
    // is bad as well, yet the repeat is what gets reported. 256 is one past what eight bits can
    // hold.
    const Case cases[] = {
        {R"({"realmlist": "h", "realms": [], "patchesUrl": "u"})", "missing field `emberlith`"},
        {"{" + base + "}", "missing field `realms`"},
        {"{" + base + R"(, "realms": [], "realms": []})", "duplicate field `realms`"},
        {"{" + base + R"(, "realms": [{"id": "a", "name": "A", "patches": []}]})",
         "missing field `image` at /realms/0"},
        {"{" + base + R"(, "realms": [)" + realm + R"(, "hidden": true, "hidden": false}]})",
         "duplicate field `hidden` at /realms/0"},
        {"{" + base + R"(, "realms": [)" + realm + R"(, "minSecurity": 256}]})", "/realms/0/minSecurity"},
        {"{" + base + R"(, "realms": [)" + realm + R"(, "tagline": {"en": 1}}]})", "/realms/0/tagline/en"},
        {"{" + base + R"(, "realms": [)" + realm + R"(, "badge": 1}]})", "/realms/0/badge"},
        {"{" + base + R"(, "realms": [["a", "A", {}, []]]})", "missing field `image` at /realms/0"},
        {"{" + base + R"(, "realms": [["a", "A", {}, [], "i", "", false, 0, true, null, [], "", 1]]})",
         "invalid length 13"},
        {"{" + base + R"(, "realms": [], "notice": {"id": "n"}})", "missing field `text` at /notice"},
        {"{" + base + R"(, "realms": [], "files": [{"path": "p", "url": "u", "sha256": "s", "size": "12"}]})",
         "/files/0/size"},
        {"{" + base + R"(, "realms": [], "files": [{"path": "p", "url": "u", "sha256": "s"}]})",
         "missing field `size` at /files/0"},
        {"{" + base + R"(, "realms": [], "emberlith": {"stable": null}})", "duplicate field `emberlith`"},
        {R"({"realmlist": "h", "realms": [], "patchesUrl": "u", "emberlith": {"stable": null}})",
         "/emberlith/stable"},
        {R"({"realmlist": "h", "realms": [], "patchesUrl": "u", "emberlith": null})", "/emberlith"},
        {R"({"realmlist": "h", "realms": {}, "patchesUrl": "u", "emberlith": {}})", "/realms"},
    };
    for (const auto& c : cases) {
        auto feed = read_feed(c.text);
        ASSERT_FALSE(feed) << c.text;
        // Compares only a fragment, so the wording around the cause and the place is free to
        // change.
        EXPECT_NE(feed.error().full_text().find(c.message_part), std::string::npos)
            << c.text << " gave: " << feed.error().full_text();
    }
}

TEST(Feed, KeysWithSlashesAreLocatedExactly) {
    // A repeated key in one object must not be confused with the same key in a sibling object.
    auto feed = read_feed(R"({"realmlist": "h", "patchesUrl": "u", "emberlith": {"a/b": "1", "a/b": "2"},
        "realms": [{"id": "a", "name": "A", "patches": [], "image": "i"},
                   {"id": "b", "name": "B", "patches": [], "image": "i"}]})");
    ASSERT_TRUE(feed) << feed.error().full_text();
    // emberlith is a map with free keys, so a repeat is no error and the later value wins.
    EXPECT_EQ(feed->emberlith.at("a/b"), "2");
}

TEST(Feed, WrittenForThePageInFieldOrder) {
    auto feed = read_feed(kFeed);
    ASSERT_TRUE(feed);
    JsonWriter out;
    write_json(out, *feed);
    // take() is called on an rvalue, so the writer gives up its text and must not be used
    // afterwards. Parsing into ojson keeps the key order for the check below.
    const ojson j = ojson::parse(std::move(out).take());
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"realmlist", "realms", "patchesUrl", "emberlith", "news",
                                              "files", "notice"}));
    // This realm was read from an array that stopped early, yet it is written as an object with
    // all twelve fields, defaults included.
    EXPECT_EQ(j["realms"][1].dump(),
              R"({"id":"b","name":"B","tagline":{},"patches":["patch-B.MPQ"],"image":"realms/b.webp",)"
              R"("accent":"ice","hidden":false,"minSecurity":0,"managePatches":false,"badge":null,)"
              R"("backgrounds":[],"cacheStamp":""})");
    EXPECT_EQ(j["notice"].dump(), R"({"id":"n1","level":"","text":{"en":"hello"},"url":null})");
    // What the page receives reads back as the same feed.
    auto again = read_feed(j.dump());
    ASSERT_TRUE(again) << again.error().full_text();
    // The unknown key future is not part of the record, so its loss on writing does not disturb
    // equality.
    EXPECT_EQ(*again, *feed);
}

TEST(Feed, BuiltInDefault) {
    const std::string text = default_feed_text("https://veskaroth.example", "logon.veskaroth.example");
    // Searching with rfind from position 0 can match only at the very start: the result is 0 for a
    // prefix and npos otherwise. In this text patchesUrl and emberlith come before realms, unlike
    // the order write_json uses, so it can only be read by key.
    EXPECT_EQ(
        text.rfind(
            R"({"realmlist":"logon.veskaroth.example","patchesUrl":"https://veskaroth.example/patches/",)"
            R"("emberlith":{"stable":"https://veskaroth.example/patches/emberlith/latest.json",)"
            R"("test":"https://veskaroth.example/patches/emberlith/test.json"},"realms":[)",
            0),
        0u)
        << text;
    auto feed = default_feed("https://veskaroth.example", "logon.veskaroth.example");
    ASSERT_TRUE(feed) << feed.error().full_text();
    ASSERT_EQ(feed->realms.size(), 2u);
    EXPECT_EQ(feed->realms[0].id, "veskaroth");
    EXPECT_EQ(feed->realms[0].patches, std::vector<std::string>{"patch-Z.MPQ"});
    // The escapes are the UTF-8 bytes of two accented letters. A hex escape swallows every hex
    // digit after it, so this spelling works only because an l and the closing quote follow.
    EXPECT_EQ(feed->realms[0].tagline.at("fr"), "Wrath of the Lich King, fid\xC3\xA8le et peaufin\xC3\xA9");
    EXPECT_EQ(feed->realms[1].id, "glaswynde");
    EXPECT_EQ(feed->realms[1].accent, "ice");
    EXPECT_TRUE(feed->realms[1].managePatches);
    EXPECT_TRUE(feed->news.empty());
    EXPECT_TRUE(feed->files.empty());
    EXPECT_FALSE(feed->notice);
}

} // namespace
} // namespace vl
