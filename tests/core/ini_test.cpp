/*
 * Checks the INI code from the bottom up: splitting text into lines, reading one line, building a
 * map, then reading and rewriting the renderer's section of Quennmist.ini. The file functions take
 * the game folder, so the tests put the file into a temporary folder and compare the result, or
 * the file's bytes, with literal text. Reading and writing have to agree: pairs that would not
 * read back as given are refused before the file is touched.
 */
#include "core/ini.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

using KV = std::optional<std::pair<std::string, std::string>>;

// A LF ends a line rather than separating two, so text ending in LF gives no extra empty line: ""
// has no lines and "\n" has one empty line.
TEST(IniLines, SplitsAtLfDroppingCrBeforeIt) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split_lines(""), V{});
    EXPECT_EQ(split_lines("a\r\nb\n"), (V{"a", "b"}));
    EXPECT_EQ(split_lines("a\n\nb"), (V{"a", "", "b"}));
    // One CR goes, the one directly before the LF; a CR inside the line and the first of the two
    // at the end stay.
    EXPECT_EQ(split_lines("a\rb\r\r\n"), (V{"a\rb\r"}));
    EXPECT_EQ(split_lines("\n"), (V{""}));
}

TEST(IniLines, KeyValue) {
    // The line is cut at its first "=" and both halves are trimmed, Unicode blanks such as U+00A0
    // and U+3000 included. An empty value is a value, an empty key is not, and ";" opens a comment
    // while "#" does not.
    const struct {
        std::string line;
        KV out;
    } cases[] = {
        {"fog = 0.5", std::pair{"fog", "0.5"}},
        {"a==b", std::pair{"a", "=b"}},
        {"#x=1", std::pair{"#x", "1"}},
        {"k=", std::pair{"k", ""}},
        {"\xC2\xA0 k \xE3\x80\x80= v \t", std::pair{"k", "v"}},
        {"=5", std::nullopt},
        {"; x=1", std::nullopt},
        {"", std::nullopt},
        {"just text", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_key_value(c.line), c.out) << c.line;
}

TEST(IniLines, SectionHeader) {
    using O = std::optional<std::string>;
    EXPECT_EQ(parse_section_header("[ Quennmist ]"), O("Quennmist"));
    EXPECT_EQ(parse_section_header("[]"), O(""));
    EXPECT_EQ(parse_section_header("[  ]"), O(""));
    // The brackets have to be the first and last characters, so text after "]" makes the line no
    // header, and a single bracket cannot serve as both.
    for (const char* no : {"[a]b", "[", "]", "[Quennmist] ; note", "x"})
        EXPECT_EQ(parse_section_header(no), std::nullopt) << no;
}

TEST(IniMapTest, LaterLineWinsAndCaseMatters) {
    // The map key is section, LF, key. A line cannot contain a LF, so the joined form is
    // unambiguous, and keys above the first header get the empty section, as in "\na". [S] b is
    // set to 2 and then to 3, while [s] b is a separate entry.
    const IniMap m = parse_ini("a=1\n[S]\nb=2\nb=3\n[s]\nb=4\n");
    EXPECT_EQ(m, (IniMap{{"\na", "1"}, {"S\nb", "3"}, {"s\nb", "4"}}));
    EXPECT_EQ(ini_key("S", "b"), "S\nb");
}

TEST(RendererSettingsRead, OnlyTheRendererSectionInAnyCase) {
    TempDir game;
    // [Quennmist2] guards against matching by prefix, and Top against taking keys above the first
    // header.
    write_file(game / "Quennmist.ini",
               "Top=0\n[quennmist]\nEnable = 1\n[Quennmist2]\nFog=3\n[QUENNMIST]\nSky=2\n");
    const auto got = read_renderer_settings(game.path());
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (RendererSettings{{"Enable", "1"}, {"Sky", "2"}}));
}

// The opposite of parse_ini, where a later line replaces an earlier one.
TEST(RendererSettingsRead, TheFirstOccurrenceOfAKeyWins) {
    TempDir game;
    // Under two spellings of the section and twice in one: the file's order decides, not the
    // spelling's.
    write_file(game / "Quennmist.ini",
               "[QUENNMIST]\nFog=1\n[Quennmist]\nFog=2\nSky=1\nSky=2\n[quennmist]\nFog=3\n");
    EXPECT_EQ(read_renderer_settings(game.path()).value(), (RendererSettings{{"Fog", "1"}, {"Sky", "1"}}));
    // Here the file's order and byte order disagree: "Quennmist" sorts before "quennmist", so
    // walking a sorted map would give 2 instead of 3.
    write_file(game / "Quennmist.ini", "[quennmist]\nFog=3\n[Quennmist]\nFog=2\n");
    EXPECT_EQ(read_renderer_settings(game.path()).value(), (RendererSettings{{"Fog", "3"}}));
}

TEST(RendererSettingsRead, MissingOrInvalidFileIsAnError) {
    TempDir game;
    auto r = read_renderer_settings(game.path());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message_text(), "Quennmist.ini");
    EXPECT_EQ(error_text_for_ui(r.error()), "other|Quennmist.ini: No such file or directory");
    // The byte 0xFF cannot occur in UTF-8, so the file exists but is not valid text; the error
    // names the file just as for a missing one.
    write_file(game / "Quennmist.ini", "[Quennmist]\nA=\xff\n");
    r = read_renderer_settings(game.path());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message_text(), "Quennmist.ini");
}

struct WriteCase {
    const char* name;
    std::string before;
    SettingPairs pairs;
    std::string after;
};

// The output has CRLF line ends and a final one even where the input had LF or none. A section
// without a filled line offers no line to insert after, which is why it gets a second header.
TEST(RendererSettingsWrite, GoldenRewrites) {
    const WriteCase cases[] = {
        {"replaces the whole line keeping the file's spelling",
         "[Quennmist]\r\n  ENABLE = 0 ; off\r\n",
         {{"Enable", "1"}},
         "[Quennmist]\r\nENABLE=1\r\n"},
        {"new key after the last filled line, before the blank lines",
         "[Quennmist]\nEnable=0\n\n[Other]\nFog=9\n",
         {{"Enable", "1"}, {"Fog", "2"}},
         "[Quennmist]\r\nEnable=1\r\nFog=2\r\n\r\n[Other]\r\nFog=9\r\n"},
        {"no section: header and lines at the end",
         "[Other]\r\nx=1\r\n\r\n",
         {{"Enable", "1"}, {"Fog", "2"}},
         "[Other]\r\nx=1\r\n\r\n[Quennmist]\r\nEnable=1\r\nFog=2\r\n"},
        {"empty section gets a second header",
         "[Quennmist]\r\n\r\n",
         {{"Enable", "1"}},
         "[Quennmist]\r\n\r\n[Quennmist]\r\nEnable=1\r\n"},
        {"a repeated key is replaced in every line",
         "[Quennmist]\r\nEnable=0\r\n[quennmist]\r\nenable = 0\r\n",
         {{"Enable", "1"}},
         "[Quennmist]\r\nEnable=1\r\n[quennmist]\r\nenable=1\r\n"},
        {"comments count as content; insertion after the last occurrence",
         "[Quennmist]\r\nA=1\r\n[B]\r\nx=1\r\n[QUENNMIST]\r\n; note\r\n\r\n",
         {{"Fog", "2"}},
         "[Quennmist]\r\nA=1\r\n[B]\r\nx=1\r\n[QUENNMIST]\r\n; note\r\nFog=2\r\n\r\n"},
        {"empty file", "", {{"Enable", "1"}}, "[Quennmist]\r\nEnable=1\r\n"},
        {"empty pairs on an empty file", "", {}, "\r\n"},
        {"LF file with the same values",
         "[Quennmist]\nEnable=1",
         {{"Enable", "1"}},
         "[Quennmist]\r\nEnable=1\r\n"},
        {"keys before any header are left alone",
         "Enable=0\r\n",
         {{"Enable", "1"}},
         "Enable=0\r\n[Quennmist]\r\nEnable=1\r\n"},
    };
    for (const auto& c : cases) {
        TempDir game;
        write_file(game / "Quennmist.ini", c.before);
        const auto r = write_renderer_settings(game.path(), c.pairs);
        ASSERT_TRUE(r) << c.name << ": " << r.error().full_text();
        EXPECT_EQ(read_file(game / "Quennmist.ini"), c.after) << c.name;
    }
}

TEST(RendererSettingsWrite, UnchangedTextIsNotWritten) {
    TempDir game;
    const fs::path ini = game / "Quennmist.ini";
    write_file(ini, "[Quennmist]\nEnable=0\n");
    // The first call turns LF into CRLF and changes the value, so the second call would produce
    // exactly the bytes already on disk.
    ASSERT_TRUE(write_renderer_settings(game.path(), {{"Enable", "1"}}));
    // A fixed stamp that a new write would not reproduce, so the check does not depend on the
    // clock's resolution.
    const auto old_time = fs::file_time_type(std::chrono::seconds(1000000));
    fs::last_write_time(ini, old_time);
    ASSERT_TRUE(write_renderer_settings(game.path(), {{"Enable", "1"}}));
    EXPECT_EQ(fs::last_write_time(ini), old_time);
    EXPECT_EQ(read_file(ini), "[Quennmist]\r\nEnable=1\r\n");
}

TEST(RendererSettingsWrite, TheFileIsReplacedByARename) {
    // A hard link keeps the file it was made to: a rename leaves it the old text, a rewrite in place
    // (which a kill or a full disk can stop halfway) would change it too.
    TempDir game;
    const std::string old_text = "[Quennmist]\r\nEnable=0\r\n";
    write_file(game / "Quennmist.ini", old_text);
    fs::create_hard_link(game / "Quennmist.ini", game / "old.ini");
    ASSERT_TRUE(write_renderer_settings(game.path(), {{"Enable", "1"}}));
    EXPECT_EQ(read_file(game / "Quennmist.ini"), "[Quennmist]\r\nEnable=1\r\n");
    EXPECT_EQ(read_file(game / "old.ini"), old_text);
}

// An empty file is filled, as in the golden rewrites, but a missing one is an error.
TEST(RendererSettingsWrite, NeverCreatesTheFile) {
    TempDir game;
    const auto r = write_renderer_settings(game.path(), {{"Enable", "1"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message_text(), "Quennmist.ini");
    EXPECT_FALSE(fs::exists(game / "Quennmist.ini"));
}

TEST(RendererSettingsWrite, RefusesPairsThatWouldNotReadBack) {
    const SettingPairs bad[] = {
        // Line breaks and NUL would add lines or whole sections.
        {{"Enable", "1\r\n[Other]\r\nFog=1"}},
        {{"Enable", "1\nx"}},
        {{"En\rable", "1"}},
        {{"Enable", std::string("1\0x", 3)}},
        {{"Fog", "1"}, {"A\nB", "2"}},
        // A key with blanks around it reads back trimmed: the line would be added again each time.
        {{" Fog", "1"}},
        {{"Fog\t", "1"}},
        {{"Fog", " 1"}},
        {{"Fog", "1\xC2\xA0"}}, // a no-break space is white space too
        // An "=" in the key writes another key; a ";" in front makes a comment.
        {{"PlainGame=1;", "0"}},
        {{";Fog", "1"}},
        {{"", "1"}},
        // A line that reads as a section header starts a section; no key holds a "[".
        {{"[Evil", "]"}},
        {{"[Other", "]"}},
        {{"Fog=1;Enable", "0"}},
        {{"[Sky", "x"}},
        // One key in two letter cases: which value lands would depend on the pairs' order.
        {{"FOG", "1"}, {"Fog", "2"}},
    };
    // The file has to end up byte for byte as it was: one bad pair refuses the whole call, as in
    // the row where a good Fog comes before "A\nB".
    for (const auto& pairs : bad) {
        TempDir game;
        write_file(game / "Quennmist.ini", "[Quennmist]\r\nEnable=0\r\n");
        const auto r = write_renderer_settings(game.path(), pairs);
        ASSERT_FALSE(r) << pairs.back().first << "=" << pairs.back().second;
        EXPECT_EQ(r.error().message_text(), "cannot write Quennmist.ini");
        EXPECT_EQ(read_file(game / "Quennmist.ini"), "[Quennmist]\r\nEnable=0\r\n");
    }
    TempDir twice;
    write_file(twice / "Quennmist.ini", "[Quennmist]\r\n");
    // The clashing keys are not neighbours and hold equal values, and are still refused; the
    // message quotes both spellings in the order given.
    const auto named = write_renderer_settings(twice.path(), {{"Fog", "1"}, {"Sky", "0"}, {"fOG", "1"}});
    ASSERT_FALSE(named);
    EXPECT_NE(named.error().full_text().find("\"Fog\" and \"fOG\" name the same key"), std::string::npos)
        << named.error().full_text();

    // What reads back passes, odd as it may look.
    TempDir game;
    write_file(game / "Quennmist.ini", "[Quennmist]\r\n");
    // "#" starts no comment, "Sky]" lacks the leading "[", the first "=" ends the key so "a=b"
    // stays whole, and an empty value is allowed.
    const SettingPairs odd = {{"#Fog", "a=b"}, {"Sky]", "x"}, {"Lamp", ""}};
    ASSERT_TRUE(write_renderer_settings(game.path(), odd));
    EXPECT_EQ(read_renderer_settings(game.path()).value(),
              (RendererSettings{{"#Fog", "a=b"}, {"Lamp", ""}, {"Sky]", "x"}}));
    // The keys now exist, so their lines are replaced in place with the same text instead of being
    // added again.
    ASSERT_TRUE(write_renderer_settings(game.path(), odd));
    // The empty section got a header of its own (as the rules say); the second call changed nothing.
    EXPECT_EQ(read_file(game / "Quennmist.ini"),
              "[Quennmist]\r\n[Quennmist]\r\n#Fog=a=b\r\nSky]=x\r\nLamp=\r\n");
}

} // namespace
} // namespace vl
