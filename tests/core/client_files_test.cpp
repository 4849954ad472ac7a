/*
 * Tests the edits made to a game folder's realm list and Config.wtf, and the removal of its cache.
 * The first tests cover the text functions alone: splitting and joining lines, setting and reading
 * a SET value. The later ones run set_realm and set_account_name on a temporary game folder and
 * then look at the files left behind. They hold the calls to three rules: a file is replaced
 * whole, an unchanged config is not written, and a refused value or failed realm list write leaves
 * the config as it was.
 */
#include "core/client_files.hpp"

#include <gtest/gtest.h>

#include "core/pe.hpp"
#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

namespace fs = std::filesystem;

// A line end closes a line and opens no new one, so "a" and "a\n" both give one line and "\n"
// gives one empty line. Joining puts CRLF after the last line too, so a split followed by a join
// makes mixed line ends uniform.
TEST(ClientLines, SplitAndJoin) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r", {"a"}},       // a lone CR at the end of the last line is dropped too
        {"a\r\r\n", {"a\r"}}, // only one CR per line
        {"a\rb\n", {"a\rb"}},
        {"\n", {""}},
    };
    // PrintToString shows CR and LF as escapes, without which the failing cases would look alike.
    for (const auto& c : cases)
        EXPECT_EQ(split_client_lines(c.text), c.lines) << ::testing::PrintToString(c.text);
    EXPECT_EQ(join_client_lines({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

// A line matches if, once trimmed, it starts with "SET ", the key in any case and a space. The
// whole line is then rebuilt from the key and value passed in, so "  SET REALMNAME "B"  " becomes
// "SET realmName "C"". If no line matches, a new one goes to the end. Quotes within the value are
// not escaped.
TEST(ConfigWtf, SetValue) {
    const struct {
        const char* what;
        std::string text, key, value, expected;
    } cases[] = {
        {"empty text", "", "accountName", "player", "SET accountName \"player\"\r\n"},
        {"LF ends become CRLF", "SET a \"1\"\nSET b \"2\"\n", "c", "3",
         "SET a \"1\"\r\nSET b \"2\"\r\nSET c \"3\"\r\n"},
        {"only upper-case SET matches", "SET realmName \"A\"\nset realmname \"B\"\n", "realmName", "C",
         "SET realmName \"C\"\r\nset realmname \"B\"\r\n"},
        {"every matching line, key in any case", "SET realmName \"A\"\n  SET REALMNAME \"B\"  \nx\n",
         "realmName", "C", "SET realmName \"C\"\r\nSET realmName \"C\"\r\nx\r\n"},
        {"a longer word does not match", "SET realmNameX \"A\"\n", "realmName", "C",
         "SET realmNameX \"A\"\r\nSET realmName \"C\"\r\n"},
        {"two spaces after SET do not match", "SET  realmName \"A\"\n", "realmName", "C",
         "SET  realmName \"A\"\r\nSET realmName \"C\"\r\n"},
        {"no space after the word does not match", "SET realmName\n", "realmName", "C",
         "SET realmName\r\nSET realmName \"C\"\r\n"},
        {"other lines keep their white space", "  SET gxWindow \"1\"  \r\n", "realmName", "C",
         "  SET gxWindow \"1\"  \r\nSET realmName \"C\"\r\n"},
        {"value inserted as given", "", "realmName", "Vesk \"aroth\"",
         "SET realmName \"Vesk \"aroth\"\"\r\n"},
        {"unicode white space trimmed for the test", "\xE3\x80\x80SET realmName \"A\"\n", "realmName", "C",
         "SET realmName \"C\"\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(set_config_value(c.text, c.key, c.value), c.expected) << c.what;
}

// Reading takes the first matching line, whereas setting changes all of them. White space and then
// quotes are stripped from both ends of the value, however many there are, so ""abc"" gives abc.
TEST(ConfigWtf, ReadValue) {
    const struct {
        std::string text, key;
        // nullopt means that no line matches; a line with empty quotes matches and gives an empty
        // string.
        std::optional<std::string> expected;
    } cases[] = {
        {"SET realmList \"abc\"", "realmList", "abc"},
        {"SET realmList \"\"abc\"\"", "realmList", "abc"},
        {"SET realmList abc", "realmList", "abc"},
        {"  SET REALMLIST   \"abc\"  \r\n", "realmList", "abc"},
        {"SET realmList \"first\"\nSET realmList \"second\"", "realmList", "first"},
        {"set realmList \"abc\"", "realmList", std::nullopt},
        {"SET realmList", "realmList", std::nullopt},
        {"SET realmList   ", "realmList", std::nullopt}, // trimmed first: no space after the word
        {"SET realmList \"\"", "realmList", ""},
        {"", "realmList", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_config_value(c.text, c.key), c.expected) << c.text;
}

// `root` is built from `dir`, so `dir` must be declared first. The language folder exists from the
// start but WTF does not, which lets a test see whether a call created it.
struct Game {
    test::TempDir dir;
    fs::path root = dir / "game";
    Game() { fs::create_directories(root / "Data/enUS"); }
    std::string config() const { return test::read_file(config_wtf_path(root)); }
};

TEST(SetRealm, WritesTheRealmListAndTheRealmName) {
    Game g;
    ASSERT_TRUE(set_realm(g.root, "enUS", "logon.example", "Veskaroth"));
    EXPECT_EQ(test::read_file(realmlist_path(g.root, "enUS")), "set realmlist logon.example\r\n");
    EXPECT_EQ(g.config(), "SET realmName \"Veskaroth\"\r\n") << "no realmList line is added";

    // A realmList line that is already there follows the new address in its place, while the
    // missing realmName is added at the end.
    test::write_file(config_wtf_path(g.root), "SET realmList \"old\"\nSET gxWindow \"1\"\n");
    ASSERT_TRUE(set_realm(g.root, "enUS", "logon.example", "Glaswynde"));
    EXPECT_EQ(g.config(),
              "SET realmList \"logon.example\"\r\nSET gxWindow \"1\"\r\nSET realmName \"Glaswynde\"\r\n");
}

TEST(SetRealm, TheRealmListIsReplacedByARename) {
    // A hard link keeps the file it was made to: a rename leaves it the old text, a rewrite in place
    // (which a kill can stop halfway, leaving an empty file) would change it too.
    Game g;
    const fs::path list = realmlist_path(g.root, "enUS");
    test::write_file(list, "set realmlist old.example\r\n");
    fs::create_hard_link(list, g.dir / "old-realmlist");
    ASSERT_TRUE(set_realm(g.root, "enUS", "logon.example", "Veskaroth"));
    EXPECT_EQ(test::read_file(list), "set realmlist logon.example\r\n");
    EXPECT_EQ(test::read_file(g.dir / "old-realmlist"), "set realmlist old.example\r\n");
    // The list's name now belongs to a new file; the old one is left with its second name only.
    EXPECT_EQ(fs::hard_link_count(list), 1u);
}

TEST(ConfigWtf, ReplacedWholeThroughItsLinkKeepingItsMode) {
    Game g;
    const std::string old_text = "SET gxWindow \"1\"\r\n";
    test::write_file(g.root / "settings/Config.wtf", old_text);
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so a replacement
    // that did not take over the mode would be noticed.
    fs::permissions(g.root / "settings/Config.wtf", static_cast<fs::perms>(0640));
    fs::create_directories(g.root / "WTF");
    // A rename onto the link's own path would put a plain file in place of the link and leave the
    // settings file with the old text. The link has to be resolved first.
    fs::create_symlink(g.root / "settings/Config.wtf", config_wtf_path(g.root));
    // A second name for the old file: written in place, it would show the new text (or half of it).
    fs::create_hard_link(g.root / "settings/Config.wtf", g.root / "old.wtf");

    ASSERT_TRUE(set_realm(g.root, "enUS", "logon.example", "Veskaroth"));
    // The second call works on the file the first has just put in place, so link and mode must
    // survive more than one replacement.
    ASSERT_TRUE(set_account_name(g.root, std::string("player")));
    const std::string new_text = old_text + "SET realmName \"Veskaroth\"\r\nSET accountName \"player\"\r\n";
    EXPECT_TRUE(fs::is_symlink(config_wtf_path(g.root)));
    EXPECT_EQ(test::read_file(g.root / "settings/Config.wtf"), new_text);
    EXPECT_EQ(test::read_file(g.root / "old.wtf"), old_text);
    EXPECT_EQ(fs::status(g.root / "settings/Config.wtf").permissions(), static_cast<fs::perms>(0640));
}

TEST(SetRealm, LeavesAnUnchangedConfigAlone) {
    Game g;
    const std::string text = "SET realmName \"Veskaroth\"\r\n";
    test::write_file(config_wtf_path(g.root), text);
    const auto before = fs::last_write_time(config_wtf_path(g.root));
    // The stamp is moved an hour back because a write straight after the first could leave the
    // same time on a coarse clock.
    fs::last_write_time(config_wtf_path(g.root), before - std::chrono::hours(1));
    ASSERT_TRUE(set_realm(g.root, "enUS", "h", "Veskaroth"));
    EXPECT_EQ(fs::last_write_time(config_wtf_path(g.root)), before - std::chrono::hours(1));
}

TEST(SetRealm, FailuresLeaveConfigUntouched) {
    Game g;
    test::write_file(config_wtf_path(g.root), "SET realmName \"Old\"\n");
    // The language folder does not exist: the realm list write fails, Config.wtf is not touched.
    auto r = set_realm(g.root, "frFR", "h", "New");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chain().front().kind, ErrorLink::Kind::Io);
    EXPECT_EQ(g.config(), "SET realmName \"Old\"\n");

    // A folder where realmlist.wtf should be.
    fs::create_directories(realmlist_path(g.root, "enUS"));
    // Here the language folder exists, so it is the final step onto the list's own name that
    // fails.
    EXPECT_FALSE(set_realm(g.root, "enUS", "h", "New"));
    EXPECT_EQ(g.config(), "SET realmName \"Old\"\n");
}

TEST(SetRealm, ConfigThatCannotBeReadIsNotReplaced) {
    Game g;
    // 0xFF cannot occur in UTF-8. Taking the unreadable config for an empty one would lose the
    // "other" line, so the call has to fail and keep the bytes.
    test::write_file(config_wtf_path(g.root), "SET realmName \"\xff\"\nSET other \"keep\"\n");
    EXPECT_FALSE(set_realm(g.root, "enUS", "h", "New"));
    EXPECT_EQ(g.config(), "SET realmName \"\xff\"\nSET other \"keep\"\n");
    Game folder;
    // A folder at the config's path is an error, unlike a missing config, which counts as empty
    // text.
    fs::create_directories(config_wtf_path(folder.root));
    EXPECT_FALSE(set_realm(folder.root, "enUS", "h", "New"));
    EXPECT_FALSE(set_account_name(folder.root, "player"));
}

TEST(ClientFiles, LineBreaksInValuesAreRefusedBeforeAnyWrite) {
    using namespace std::string_literals;
    // The s suffix keeps the length, so the text with a NUL in it is not cut to "a". A line feed
    // inside a value would turn the rest of it into a setting of its own.
    for (const std::string& bad : {"a\rb"s, "a\nSET realmList \"evil\""s, "a\0b"s}) {
        Game g;
        EXPECT_FALSE(set_realm(g.root, "enUS", bad, "Veskaroth")) << bad;
        EXPECT_FALSE(set_realm(g.root, "enUS", "h", bad)) << bad;
        EXPECT_FALSE(set_account_name(g.root, bad)) << bad;
        // The realm list must be absent even when only the realm name was bad: both values are
        // checked before the first file is written.
        EXPECT_FALSE(fs::exists(realmlist_path(g.root, "enUS")));
        EXPECT_FALSE(fs::exists(g.root / "WTF"));
    }
}

TEST(SetAccountName, WritesTheTrimmedNameOnlyWhenNeeded) {
    Game g;
    // No name and a blank name both count as success with nothing to do.
    ASSERT_TRUE(set_account_name(g.root, std::nullopt));
    ASSERT_TRUE(set_account_name(g.root, "  "));
    EXPECT_FALSE(fs::exists(g.root / "WTF")) << "nothing is written, no folder created";
    ASSERT_TRUE(set_account_name(g.root, "  player\t"));
    EXPECT_EQ(g.config(), "SET accountName \"player\"\r\n");
    test::write_file(config_wtf_path(g.root), "SET accountName \"player\"\r\n");
    fs::last_write_time(config_wtf_path(g.root), fs::file_time_type::clock::now() - std::chrono::hours(2));
    // The time is read back instead of reusing the computed one, since the file system may round
    // it.
    const auto stamp = fs::last_write_time(config_wtf_path(g.root));
    ASSERT_TRUE(set_account_name(g.root, "player"));
    EXPECT_EQ(fs::last_write_time(config_wtf_path(g.root)), stamp);

    Game blocked;
    // A plain file in the folder's place keeps WTF from being created, and the call must report
    // that.
    test::write_file(blocked.root / "WTF", "a file where the folder should be");
    EXPECT_FALSE(set_account_name(blocked.root, "player"));
}

TEST(ClearCache, RemovesTheWholeFolder) {
    Game g;
    test::write_file(g.root / "Cache/WDB/enUS/creaturecache.wdb", "x");
    EXPECT_TRUE(clear_cache(g.root));
    EXPECT_FALSE(fs::exists(g.root / "Cache"));
    EXPECT_TRUE(clear_cache(g.root)) << "nothing there is success too";
}

TEST(CacheKey, NoneForAnEmptyStamp) {
    // An empty stamp gives no key at all, not "veskaroth:" with nothing after the colon.
    EXPECT_EQ(cache_key("veskaroth", ""), std::nullopt);
    EXPECT_EQ(cache_key("veskaroth", "7"), std::optional<std::string>("veskaroth:7"));
}

} // namespace
} // namespace vl
