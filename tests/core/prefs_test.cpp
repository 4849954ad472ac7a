/*
 * Pins down how the Prefs record is stored: the exact text of the defaults, the key order, which
 * documents are read or refused, and how the file on disk is replaced. The reading tests hand text
 * to read_prefs and look at the record or at the error's full text. The writing tests call
 * write_prefs in a temporary folder and then inspect bytes, mode bits and directory entries, so
 * they rely on real POSIX file behaviour.
 */
#include "core/prefs.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

TEST(Prefs, DefaultsWriteTheCommittedFixtureByteForByte) {
    test::TempDir dir;
    // Nothing here makes data/nested, so write_prefs has to create the parent folders itself.
    const auto path = dir / "data/nested/prefs.json";
    ASSERT_TRUE(write_prefs(Prefs{}, path));
    EXPECT_EQ(test::read_file(path),
              test::read_file(VL_SOURCE_DIR "/tests/core/fixtures/prefs-default.json"));
}

TEST(Prefs, EmptyObjectAndUnknownKeysGiveTheDefaults) {
    // The unknown key holds an array with an object inside, so skipping it means walking a whole
    // nested value, not just one token.
    for (const char* text : {"{}", " {} \n", R"({"theme": [1, {"a": null}], "x": 1.5, "y": null})"}) {
        auto p = read_prefs(text);
        ASSERT_TRUE(p) << text << ": " << p.error().full_text();
        EXPECT_EQ(*p, Prefs{}) << text;
    }
}

TEST(Prefs, RoundTripsEveryField) {
    // A field lost on the way comes back as its default, so a value shows the loss only if it
    // differs from the default. A new field needs such a value here too.
    Prefs p;
    // A quote, a backslash and a control byte all have to be escaped in JSON.
    p.gameDir = "/games/wow \"3.3.5\"\\\x01";
    p.realm = "glaswynde";
    p.channel = "test";
    p.language = "fr";
    p.afterPlay = "close";
    p.emberlith = false;
    p.pendingPreset = "ultra";
    // The largest 64-bit value. A detour through a double would round it up to
    // 18446744073709551616.
    p.downloadLimit = 18446744073709551615ull;
    p.autoUpdate = false;
    p.accountName = "Jöran";
    p.installId = "0123456789abcdef0123456789abcdef";
    p.signedInAs = "joran";
    p.autoLogin = false;
    p.security = 255;
    p.startWith = "/opt/wine";
    p.sendCrashes = false;
    p.cacheClearedFor = "veskaroth:7";
    auto back = read_prefs(prefs_text(p));
    ASSERT_TRUE(back) << back.error().full_text();
    EXPECT_EQ(*back, p);
    // The same record again through the JSON value instead of the text, since the two have their
    // own entry points.
    auto from_value = prefs_from_json(prefs_to_json(p));
    ASSERT_TRUE(from_value);
    EXPECT_EQ(*from_value, p);
}

TEST(Prefs, KeyOrderOfTheJsonValue) {
    std::vector<std::string> keys;
    const ojson value = prefs_to_json(Prefs{});
    for (const auto& [k, v] : value.items()) keys.push_back(k);
    // Position matters beyond looks: the array form assigns its values in this order, and the
    // default file is compared byte for byte.
    const std::vector<std::string> expected = {
        "gameDir",       "realm",         "channel",    "language",    "afterPlay",      "emberlith",
        "pendingPreset", "downloadLimit", "autoUpdate", "accountName", "installId",      "signedInAs",
        "autoLogin",     "security",      "startWith",  "sendCrashes", "cacheClearedFor"};
    EXPECT_EQ(keys, expected);
}

TEST(Prefs, SecurityNullAbsentAndZero) {
    EXPECT_EQ(read_prefs(R"({"security": null})")->security, std::nullopt);
    EXPECT_EQ(read_prefs("{}")->security, std::nullopt);
    // Zero is a set value and must stay distinct from null and from an absent key, which both read
    // as nullopt.
    EXPECT_EQ(read_prefs(R"({"security": 0})")->security, std::optional<std::uint8_t>(0));
    EXPECT_EQ(read_prefs(R"({"security": 255})")->security, std::optional<std::uint8_t>(255));
}

TEST(Prefs, RefusedDocuments) {
    struct Case {
        const char* text;
        const char* message_part;
    };
    // Numbers must be written as integers, so 1.0 and 1e2 are refused although their values are
    // whole. 18446744073709551616 is one past the 64-bit limit. The gameDir pair shows that a key
    // counts as seen even when its first value was null. The byte \xff cannot occur in UTF-8.
    const Case cases[] = {
        {R"({"realm": null})", "/realm"},
        {R"({"security": 300})", "/security"},
        {R"({"security": -1})", "/security"},
        {R"({"downloadLimit": -1})", "/downloadLimit"},
        {R"({"downloadLimit": 1.0})", "/downloadLimit"},
        {R"({"downloadLimit": 1e2})", "/downloadLimit"},
        {R"({"downloadLimit": 18446744073709551616})", "/downloadLimit"},
        {R"({"downloadLimit": "12"})", "/downloadLimit"},
        {R"({"emberlith": 1})", "/emberlith"},
        {R"({"gameDir": 5})", "/gameDir"},
        {R"({"realm": "a", "realm": "b"})", "duplicate field `realm`"},
        {R"({"gameDir": null, "gameDir": "/g"})", "duplicate field `gameDir`"},
        {R"({} {})", "invalid JSON"},
        {R"({}x)", "invalid JSON"},
        {"", "invalid JSON"},
        {"\"prefs\"", "Prefs record"},
        {"null", "Prefs record"},
        {"{\"realm\": \"\xff\"}", "invalid JSON"},
    };
    for (const auto& c : cases) {
        auto p = read_prefs(c.text);
        // Stops here on an unexpected success, because error() is only meaningful on a failed
        // result.
        ASSERT_FALSE(p) << c.text;
        EXPECT_NE(p.error().full_text().find(c.message_part), std::string::npos)
            << c.text << " gave: " << p.error().full_text();
    }
}

TEST(Prefs, RepeatedUnknownKeyIsIgnored) {
    // Repeats are an error only for the record's own fields; theme is not one of them.
    auto p = read_prefs(R"({"theme": 1, "theme": 2, "realm": "glaswynde"})");
    ASSERT_TRUE(p) << p.error().full_text();
    EXPECT_EQ(p->realm, "glaswynde");
}

TEST(Prefs, ArrayFormTakesValuesInFieldOrder) {
    // Three values fill the first three fields, and the rest keep their defaults, as afterPlay
    // shows below.
    auto p = read_prefs(R"(["/g", "glaswynde", "test"])");
    ASSERT_TRUE(p) << p.error().full_text();
    EXPECT_EQ(p->gameDir, std::optional<std::string>("/g"));
    EXPECT_EQ(p->realm, "glaswynde");
    EXPECT_EQ(p->channel, "test");
    EXPECT_EQ(p->afterPlay, "minimize");

    std::string eighteen = "[null";
    // One null from the line above plus 17 more makes 18 values for 17 fields.
    for (int i = 0; i < 17; ++i) eighteen += ", null";
    eighteen += "]";
    EXPECT_FALSE(read_prefs(eighteen));
    // The first null is fine for gameDir, so the refusal comes from the second position.
    EXPECT_FALSE(read_prefs(R"([null, null])")) << "null for the non-optional realm";
}

TEST(Prefs, WriteReplacesTheFileAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const auto path = dir / "prefs.json";
    test::write_file(path, "old contents that are longer than the new ones would need to be ...");
    Prefs p;
    p.realm = "glaswynde";
    ASSERT_TRUE(write_prefs(p, path));
    EXPECT_EQ(test::read_file(path), prefs_text(p));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    // Only prefs.json itself; a leftover temporary file would make it 2.
    EXPECT_EQ(entries, 1u);
}

TEST(Prefs, WriteNeverTruncatesTheOldFileInPlace) {
    // The new text goes to a new file that is renamed over the old one, so the old file's bytes
    // stay whole until the new ones are complete: a second name for the old file still reads them.
    test::TempDir dir;
    const auto path = dir / "prefs.json";
    const std::string old_text = prefs_text(Prefs{});
    test::write_file(path, old_text);
    std::filesystem::create_hard_link(path, dir / "old.json");
    Prefs p;
    p.realm = "glaswynde";
    ASSERT_TRUE(write_prefs(p, path));
    EXPECT_EQ(test::read_file(path), prefs_text(p));
    EXPECT_EQ(test::read_file(dir / "old.json"), old_text);
}

TEST(Prefs, TheFileIsThePlayersAloneWhateverModeItHad) {
    test::TempDir dir;
    const auto path = dir / "prefs.json";
    for (const auto mode : {0644, 0666, 0600}) {
        test::write_file(path, "{}");
        // Set explicitly after the write, so the umask of the test run has no say in the starting
        // mode.
        std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
        ASSERT_TRUE(write_prefs(Prefs{}, path));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits that st_mode also carries. Even the file that began as
        // 0666 must end as 0600, so the old mode is not carried over.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << mode;
    }
}

TEST(Prefs, WriteFailuresAreTheSystemsErrors) {
    test::TempDir dir;
    // A file where the folder should be.
    test::write_file(dir / "blocker", "x");
    // The parent path is a regular file, so no folder can be made or opened there.
    auto r = write_prefs(Prefs{}, dir / "blocker/prefs.json");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chain().front().kind, ErrorLink::Kind::Io);
    // A plain system failure carries no coded error in its chain.
    EXPECT_EQ(r.error().find_coded(), nullptr);

    // A folder where the file should be: the old contents stay, no temporary file is left.
    std::filesystem::create_directories(dir / "prefs.json/inside");
    // A file cannot be renamed over a directory, so this attempt can fail as late as the last
    // step, with the temporary file already written.
    r = write_prefs(Prefs{}, dir / "prefs.json");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chain().front().kind, ErrorLink::Kind::Io);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    // The blocker file and the prefs.json folder. Both failed writes used this directory, so the
    // count covers leftovers of either.
    EXPECT_EQ(entries, 2u);
}

} // namespace
} // namespace vl
