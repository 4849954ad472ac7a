/*
 * Tests the merge of a player's ini file with a newly shipped text: a value that differs from the
 * old defaults is kept, the rest follows the shipped text. The golden table writes the player's
 * file to a temporary folder, runs carry_over_ini and compares the bytes then on disk. The other
 * tests cover the helpers below the merge, player files that are missing or undecodable, the
 * rewrite of an unchanged file and a write that fails.
 */
#include "core/carry_over.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

struct CarryCase {
    const char* name;
    // The old version's text, against which a player value is judged changed or not; nullopt when
    // there is none to compare with.
    std::optional<std::string> defaults;
    // `result` has CRLF ends in each row, even where both inputs use LF, because a merged text
    // gets its line ends anew.
    std::string player, shipped, result;
};

TEST(CarryOverIni, GoldenResults) {
    // In the second row the default Fog is 1 and the player has 3, so the shipped line "  Fog = 2
    // ; c" becomes "Fog=3" in its place, losing indent and remark; Sky is in neither old text, so
    // it counts as new and stays. In the third, Bloom is in the defaults but not in the player's
    // file, which marks it as removed by the player.
    const CarryCase cases[] = {
        {"untouched value follows the new version", "[Quennmist]\nFog=1\n", "[Quennmist]\nFog=1\n",
         "[Quennmist]\r\nFog=2\r\n", "[Quennmist]\r\nFog=2\r\n"},
        {"changed value stays at the new line", "[Quennmist]\nFog=1\n", "[Quennmist]\nFog=3\n",
         "[Quennmist]\r\n  Fog = 2 ; c\r\nSky=1\r\n", "[Quennmist]\r\nFog=3\r\nSky=1\r\n"},
        {"removed key stays removed", "[Quennmist]\nBloom=1\n", "[Quennmist]\nFog=1\n",
         "[Quennmist]\nBloom=1\nFog=1\n", "[Quennmist]\r\nFog=1\r\n"},
        {"added key goes to the end of its block, after blank lines", "", "[Quennmist]\nMine=5\n",
         "[Quennmist]\nA=1\n\n[Other]\nB=2\n", "[Quennmist]\r\nA=1\r\n\r\nMine=5\r\n[Other]\r\nB=2\r\n"},
        {"dropped key untouched by the player disappears", "[Quennmist]\nOld=1\n", "[Quennmist]\nOld=1\n",
         "[Quennmist]\nNew=1\n", "[Quennmist]\r\nNew=1\r\n"},
        {"dropped key the player changed is carried", "[Quennmist]\nOld=1\n", "[Quennmist]\nOld=4\n",
         "[Quennmist]\nNew=1\n", "[Quennmist]\r\nNew=1\r\nOld=4\r\n"},
        {"a section the new file lacks is appended", "[Quennmist]\nA=1\n",
         "[Quennmist]\nA=1\n[Custom]\nx=1\n", "[Quennmist]\nA=1\n",
         "[Quennmist]\r\nA=1\r\n[Custom]\r\nx=1\r\n"},
        {"a lacking section with default values only is not", "[Quennmist]\nA=1\n[Custom]\nx=1\n",
         "[Quennmist]\nA=1\n[Custom]\nx=1\n", "[Quennmist]\nA=1\n", "[Quennmist]\r\nA=1\r\n"},
        {"keys before the first header stay before it", "[Quennmist]\nA=1\n", "Top=1\n[Quennmist]\nA=1\n",
         "; head\n[Quennmist]\nA=1\n", "; head\r\nTop=1\r\n[Quennmist]\r\nA=1\r\n"},
        {"a repeated key is carried per occurrence with the last value", "", "[Quennmist]\nM=1\nM=2\n",
         "[Quennmist]\nA=1\n", "[Quennmist]\r\nA=1\r\nM=2\r\nM=2\r\n"},
        {"a section twice in the new file gets the keys in both blocks", "", "[Quennmist]\nMine=5\n",
         "[Quennmist]\nA=1\n[Other]\nB=1\n[Quennmist]\nC=1\n",
         "[Quennmist]\r\nA=1\r\nMine=5\r\n[Other]\r\nB=1\r\n[Quennmist]\r\nC=1\r\nMine=5\r\n"},
        {"names differing in case are different", "", "[quennmist]\nfog=3\n", "[Quennmist]\nFog=2\n",
         "[Quennmist]\r\nFog=2\r\n[quennmist]\r\nfog=3\r\n"},
        {"without old defaults every player value is kept", std::nullopt,
         "[Quennmist]\nFog=1\nMine=2\n[X]\ny=1\n", "[Quennmist]\nFog=5\n",
         "[Quennmist]\r\nFog=1\r\nMine=2\r\n[X]\r\ny=1\r\n"},
        {"groups follow the order of their first key", "", "[B]\nb=1\n[A]\na=1\n[B]\nc=2\n", "",
         "[B]\r\nb=1\r\nc=2\r\n[A]\r\na=1\r\n"},
        {"an empty new file and no changes give a single line end", "[Q]\na=1\n", "[Q]\na=1\n", "", "\r\n"},
    };
    for (const auto& c : cases) {
        // A new folder for each row, so that no row finds the file of the one before.
        TempDir game;
        write_file(game / "Quennmist.ini", c.player);
        const auto r = carry_over_ini(game.path(), "Quennmist.ini", c.shipped, c.defaults, true);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(read_file(game / "Quennmist.ini"), c.result) << c.name;
    }
}

TEST(CarryOverIni, BuildingBlocks) {
    // A map key is the section name, a line feed and the key name. A line feed cannot be part of a
    // line, so the two names cannot run into each other.
    const IniMap d{{"S\na", "1"}};
    EXPECT_FALSE(value_differs(d, IniMap{{"S\na", "1"}}, "S\na"));
    EXPECT_TRUE(value_differs(d, IniMap{{"S\na", "2"}}, "S\na"));
    // A key without a default counts as changed, but one the player lacks does not: there would be
    // no value to carry.
    EXPECT_TRUE(value_differs({}, IniMap{{"S\na", "1"}}, "S\na"));
    EXPECT_FALSE(value_differs(d, {}, "S\na"));

    // Only b is left to append: a is in the first map, so the new file has a line for it; c equals
    // its old default in the third; d belongs to section T. The list gives the order in which the
    // player's keys are visited.
    const CarryContext ctx{parse_ini("[S]\na=1\n"),
                           parse_ini("[S]\na=2\nb=3\nc=1\n[T]\nd=4\n"),
                           parse_ini("[S]\nc=1\n"),
                           {"S\na", "S\nb", "S\nc", "T\nd"}};
    std::vector<std::string> out{"x"};
    carry_section_extras(ctx, out, "S");
    EXPECT_EQ(out, (std::vector<std::string>{"x", "b=3"}));
}

TEST(CarryOverIni, MissingPlayerFiles) {
    // The new text is written as shipped: line ends unchanged, only invalid UTF-8 repaired.
    const std::string shipped = "[Quennmist]\nA=1\xff";
    // The byte 0xFF becomes U+FFFD, which is EF BF BD in UTF-8.
    const std::string decoded = "[Quennmist]\nA=1\xEF\xBF\xBD";
    {
        TempDir game;
        ASSERT_TRUE(carry_over_ini(game.path(), "Quennmist.ini", shipped, std::nullopt, false));
        ASSERT_TRUE(carry_over_ini(game.path(), "Quennmist-regions.ini", shipped, std::nullopt, false));
        EXPECT_EQ(read_file(game / "Quennmist.ini"), decoded);
        EXPECT_EQ(read_file(game / "Quennmist-regions.ini"), decoded);
    }
    {
        TempDir game;
        ASSERT_TRUE(carry_over_ini(game.path(), "Quennmist.ini", shipped, "[Quennmist]\nA=1\n", true));
        // With the last argument true and old defaults given, a missing regions file stays
        // missing, while the main file above is created all the same.
        ASSERT_TRUE(carry_over_ini(game.path(), "Quennmist-regions.ini", shipped, "x=1\n", true));
        EXPECT_EQ(read_file(game / "Quennmist.ini"), decoded);
        EXPECT_FALSE(fs::exists(game / "Quennmist-regions.ini"));
    }
    {
        // A player file that is not UTF-8 counts as unreadable.
        TempDir game;
        write_file(game / "Quennmist.ini", "A=\xff\n");
        // Nothing can be carried from such a file, so the shipped text replaces it, with its LF
        // end kept.
        ASSERT_TRUE(carry_over_ini(game.path(), "Quennmist.ini", "A=1\n", std::nullopt, true));
        EXPECT_EQ(read_file(game / "Quennmist.ini"), "A=1\n");
    }
}

TEST(CarryOverIni, AlwaysWritesEvenWhenUnchanged) {
    TempDir game;
    const fs::path ini = game / "Quennmist.ini";
    write_file(ini, "[Quennmist]\r\nA=1\r\n");
    const auto old_time = fs::file_time_type(std::chrono::seconds(1000000));
    // The text comes out the same, so only a changed time can show that the file was written.
    fs::last_write_time(ini, old_time);
    ASSERT_TRUE(
        carry_over_ini(game.path(), "Quennmist.ini", "[Quennmist]\r\nA=1\r\n", "[Quennmist]\nA=1\n", true));
    EXPECT_NE(fs::last_write_time(ini), old_time);
    EXPECT_EQ(read_file(ini), "[Quennmist]\r\nA=1\r\n");
}

TEST(CarryOverIni, WriteFailureIsTheSystemError) {
    TempDir game;
    // A folder holds the file's name, so the write ends in EISDIR, whose system message is
    // expected after the kind "other".
    fs::create_directory(game / "Quennmist.ini");
    const auto r = carry_over_ini(game.path(), "Quennmist.ini", "A=1\n", std::nullopt, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text_for_ui(r.error()), "other|Is a directory");
}

} // namespace
} // namespace vl
