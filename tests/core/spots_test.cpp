/*
 * Exercises the parser of spot blocks, the reader of the spots file in a game folder, and the
 * search for the screenshot closest to a spot's saved time. Parser tests pass text in directly;
 * the others build a temporary game folder, where screenshots get their modification times by hand
 * because those times decide the match. Saved times are local wall-clock text, so the fixture pins
 * the time zone. The search exists as a single call and as an index built once, and both are held
 * to the same answers.
 */
#include "core/spots.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "tests/support/scoped_tz.hpp"
#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::ScopedTz;
using test::TempDir;
using test::write_file;

// Returns the first block, or nullopt if none was accepted. More than one block is recorded as a
// failure, but the caller still gets the first.
std::optional<Spot> only_spot(const std::string& text) {
    auto spots = parse_spots(text);
    EXPECT_LE(spots.size(), 1u) << text;
    if (spots.empty()) return std::nullopt;
    return spots.front();
}

// A block without a saved line is dropped, so every field test needs this valid one before the
// line it is about.
std::string block_with(const std::string& line) {
    return "[spot 1]\nsaved = 2024-05-01 20:15:00\n" + line + "\n";
}

TEST(ParseSpots, WorkedExample) {
    const std::string text =
        "[spot 2]\r\nsaved = 2024-05-01 20:15:00\r\nmap = 571\r\ngame time = 13:05 (day)\r\n"
        "indoors = 0.7\r\nsettings = C:\\Games\\presets\\a.ini\r\n";
    const auto s = only_spot(text);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->number, 2u);
    EXPECT_EQ(s->saved, "2024-05-01 20:15:00");
    EXPECT_EQ(s->map, 571);
    // The value ends at the space, so the "(day)" part is cut off.
    EXPECT_EQ(s->gameTime, "13:05");
    EXPECT_EQ(s->weather, "clear");
    EXPECT_TRUE(s->indoors);
    EXPECT_EQ(s->settings, "C:/Games/presets/a.ini");
    // The text is kept as it stood, backslashes included; only the settings field has them turned
    // into slashes.
    EXPECT_EQ(s->text, text);
}

TEST(ParseSpots, FieldValues) {
    const auto map = [](const char* v) { return only_spot(block_with(std::string("map = ") + v))->map; };
    EXPECT_EQ(map("-1"), -1);
    // -1 doubles as the answer for an unreadable number. 4294967296 is 2^32 and would become 0 if
    // cut to 32 bits; 2147483648 is one past the largest signed value, while its negative just
    // fits.
    EXPECT_EQ(map("abc"), -1);
    EXPECT_EQ(map("4294967296"), -1);
    EXPECT_EQ(map("2147483648"), -1);
    EXPECT_EQ(map("-2147483648"), INT32_MIN);
    EXPECT_EQ(map("+5"), 5);
    EXPECT_EQ(map("+-5"), -1);
    EXPECT_EQ(map("1.0"), -1);
    EXPECT_EQ(only_spot(block_with(""))->map, -1);

    // True means a float of at least 0.5. Text that is no number, and nan, give false. 1e50 is too
    // large for a float and counts as true; 1e-50 is too small and counts as 0.
    const struct {
        const char* value;
        bool indoors;
    } indoors[] = {
        {"0.5", true},  {"0.49", false}, {"yes", false},       {"1", true},
        {"+0.7", true}, {"-0.7", false}, {"0.49999999", true}, // rounds to 0.5 as a 32-bit float
        {"5e-1", true}, {"1e50", true},  {"1e-50", false},     {"inf", true},
        {"nan", false}, {"", false},
    };
    for (const auto& c : indoors)
        EXPECT_EQ(only_spot(block_with(std::string("indoors = ") + c.value))->indoors, c.indoors) << c.value;
    // Out of the float's range whatever the exponent's sign says: the digits count too.
    const struct {
        std::string value;
        bool indoors;
    } spread[] = {
        {"0." + std::string(400, '0') + "1e5", false},
        {"1" + std::string(60, '0') + "e-10", true},
        {"-1" + std::string(60, '0') + "e-10", false},
        {"-1e50", false},
        {"+-1", false},
    };
    // The first value is 10^-401 times 10^5, still far too small despite its positive exponent.
    // The second is 10^60 times 10^-10, so 10^50 and too large despite its negative one.
    for (const auto& c : spread)
        EXPECT_EQ(only_spot(block_with("indoors = " + c.value))->indoors, c.indoors) << c.value;
    EXPECT_FALSE(only_spot(block_with(""))->indoors);

    EXPECT_EQ(only_spot(block_with("settings = not saved"))->settings, std::nullopt);
    // Only the exact lower-case words mean that no settings were stored; any other spelling is
    // taken as a path.
    EXPECT_EQ(only_spot(block_with("settings = Not saved"))->settings, "Not saved");
    EXPECT_EQ(only_spot(block_with(""))->settings, std::nullopt);
    EXPECT_EQ(only_spot(block_with("weather = rain"))->weather, "rain");
    EXPECT_EQ(only_spot(block_with("game time = 7:00"))->gameTime, "7:00");
    EXPECT_EQ(only_spot(block_with(""))->gameTime, "");
    EXPECT_EQ(only_spot(block_with("map = 1\nmap = 2"))->map, 1); // the first line counts
    EXPECT_EQ(only_spot(block_with("Map = 9"))->map, -1);         // keys are case-sensitive
}

TEST(ParseSpots, BlocksAndSavedLines) {
    // The key must start the line and be followed by a space, an equals sign and a space.
    EXPECT_FALSE(only_spot("[spot 1]\nsaved=2024-05-01 20:15:00\n"));
    EXPECT_FALSE(only_spot("[spot 1]\n saved = 2024-05-01 20:15:00\n"));
    EXPECT_FALSE(only_spot("[spot x]\nsaved = a\n"));
    EXPECT_FALSE(only_spot("[spot ]\nsaved = a\n"));
    EXPECT_FALSE(only_spot("[spot 1\nsaved = a\n"));
    // 2^32 does not fit the spot number, and the block is dropped rather than given a wrapped
    // number.
    EXPECT_FALSE(only_spot("[spot 4294967296]\nsaved = a\n"));
    const auto plus = only_spot("[spot +7]\nsaved = a\n");
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->number, 7u);
    const auto empty_saved = only_spot("[spot  8 ]\nsaved = \nmap = 1\n"); // an empty value is accepted
    ASSERT_TRUE(empty_saved);
    EXPECT_EQ(empty_saved->number, 8u);
    EXPECT_EQ(empty_saved->saved, "");

    // A block starts at "[spot " anywhere; what comes before the first one belongs to none.
    const auto spots = parse_spots("saved = x\n[spot 1]\nsaved = a\nnote [spot 2]\nsaved = b\n[spot 3]\n");
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_EQ(spots[0].number, 1u);
    // The marker in mid-line ends the first block after "note ", whose trailing space is trimmed.
    // The third block has no saved line, so two remain.
    EXPECT_EQ(spots[0].text, "[spot 1]\r\nsaved = a\r\nnote\r\n");
    EXPECT_EQ(spots[1].number, 2u);
    EXPECT_EQ(spots[1].saved, "b");
}

TEST(ParseSpots, TextHasCrLfLineEndsAndNoTrailingSpace) {
    const auto s = only_spot("[spot 5]\nsaved = a\n\nx\ry\n \t\n\n");
    ASSERT_TRUE(s);
    // The blank line inside the block stays, and so does the lone \r, which is not a line end. The
    // lines of mere white space at the end go, and one line end closes the text.
    EXPECT_EQ(s->text, "[spot 5]\r\nsaved = a\r\n\r\nx\ry\r\n");
}

TEST(ReadSpots, NewestFirstStable) {
    TempDir game;
    write_file(game / "Quennmist-spots.txt", "[spot 1]\nsaved = 2024-05-01 10:00:00\nweather = first\n"
                                             "[spot 2]\nsaved = 2024-05-02 09:00:00\n"
                                             "[spot 3]\nsaved = 2024-05-01 10:00:00\n"
                                             "[spot 1]\nsaved = 2024-05-01 10:00:00\nweather = second\n");
    const auto spots = read_spots(game.path());
    // The latest time comes first. At equal times the higher number leads, so 3 precedes 1, and
    // the two blocks numbered 1 keep their order in the file.
    ASSERT_EQ(spots.size(), 4u);
    EXPECT_EQ(spots[0].number, 2u);
    EXPECT_EQ(spots[1].number, 3u);
    EXPECT_EQ(spots[2].weather, "first");
    EXPECT_EQ(spots[3].weather, "second");
}

TEST(ReadSpots, UnreadableFileIsEmpty) {
    TempDir game;
    EXPECT_TRUE(read_spots(game.path()).empty());
    write_file(game / "Quennmist-spots.txt", "[spot 1]\nsaved = \xff\n");
    // One byte that is not UTF-8 discards the whole file, not just its block.
    EXPECT_TRUE(read_spots(game.path()).empty());
    // A FIFO with no writer would block a plain open for ever.
    fs::remove(game / "Quennmist-spots.txt");
    ASSERT_EQ(::mkfifo((game / "Quennmist-spots.txt").c_str(), 0600), 0);
    // If this breaks, the test hangs instead of reporting a failed check.
    EXPECT_TRUE(read_spots(game.path()).empty());
}

TEST(ReadSpots, FollowsALinkToTheFile) {
    TempDir game;
    write_file(game / "elsewhere.txt", "[spot 4]\nsaved = 2024-05-01 10:00:00\n");
    // The file type has to be judged at the link's target; judged by the link itself, this would
    // not be a regular file.
    fs::create_symlink(game / "elsewhere.txt", game / "Quennmist-spots.txt");
    const auto spots = read_spots(game.path());
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_EQ(spots[0].number, 4u);
}

class SpotScreenshot : public ::testing::Test {
protected:
    // The instant is 18:15 UTC, and summer time adds two hours.
    static constexpr std::int64_t kSaved = 1714587300; // 2024-05-01 20:15:00 in summer time

    // Sets the time after writing, because writing would move it to the present. The second
    // timespec is the modification time. A failed ASSERT leaves only this helper, not the calling
    // test.
    void shot(const std::string& name, std::int64_t mtime) {
        const fs::path p = game / "Screenshots" / name;
        write_file(p, "img");
        const timespec ts[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
    }
    // The default text names the instant kSaved, so a shot at kSaved + 100 is 100 seconds away.
    std::optional<fs::path> find(const char* saved = "2024-05-01 20:15:00") {
        return find_spot_screenshot(game.path(), saved);
    }

    // Declared first, so it is constructed before the folder and destroyed after it.
    ScopedTz tz{test::kCentralEurope};
    TempDir game;
};

TEST_F(SpotScreenshot, WithinTenMinutes) {
    shot("late.jpg", kSaved + 600);
    // The limit is inclusive: 600 seconds still match, 601 do not.
    EXPECT_EQ(find(), game / "Screenshots/late.jpg");
    fs::remove(game / "Screenshots/late.jpg");
    shot("later.jpg", kSaved + 601);
    EXPECT_EQ(find(), std::nullopt);
}

TEST_F(SpotScreenshot, ClosestWinsAndExtensions) {
    shot("far.png", kSaved + 100);
    shot("near.JPG", kSaved - 50);
    shot("nearest.jpeg", kSaved);
    shot("nearest.txt", kSaved);
    // Both files named nearest are at distance 0 but lack an accepted extension. Of the rest, 50
    // seconds beat 100, and the upper-case JPG counts.
    EXPECT_EQ(find(), game / "Screenshots/near.JPG");
}

TEST_F(SpotScreenshot, EqualDistanceFirstListedWins) {
    shot("a.jpg", kSaved - 30);
    shot("b.png", kSaved + 30);
    // The order of a listing is up to the file system, so the expected file is read from it rather
    // than assumed.
    fs::path first;
    for (const auto& e : fs::directory_iterator(game / "Screenshots")) {
        first = e.path();
        break;
    }
    EXPECT_EQ(find(), first);
}

TEST_F(SpotScreenshot, NoInstantNoScreenshot) {
    // A shot at the exact time, so that nullopt below comes from the unreadable text and not from
    // a lack of candidates.
    shot("x.jpg", kSaved);
    EXPECT_EQ(find("2024-05-01 20:15"), std::nullopt);
    EXPECT_EQ(find("garbage"), std::nullopt);
    // A time in the spring gap and one in the repeated autumn hour, with shots at either reading.
    shot("gap1.jpg", 1711848600); // 2024-03-31 02:30 read as UTC+1
    shot("gap2.jpg", 1711845000); // read as UTC+2
    // Clocks jump from 02:00 to 03:00 that night, so 02:30 does not exist. A guess at either
    // offset would find one of the two shots.
    EXPECT_EQ(find("2024-03-31 02:30:00"), std::nullopt);
    shot("rep1.jpg", 1729992600); // 2024-10-27 02:30 read as UTC+1
    shot("rep2.jpg", 1729989000); // read as UTC+2
    // 02:30 happens twice that night, an hour apart, and the text cannot say which one is meant.
    EXPECT_EQ(find("2024-10-27 02:30:00"), std::nullopt);
    shot("after.jpg", 1729996200); // 03:30, after the change
    EXPECT_EQ(find("2024-10-27 03:30:00"), game / "Screenshots/after.jpg");
}

TEST_F(SpotScreenshot, OneListingGivesTheSameAnswersAsALookupEach) {
    // Ties on both sides of a time, several shots of one second, shots outside the window, names
    // that are no screenshot, and a folder with a screenshot's name.
    shot("a.jpg", kSaved - 30);
    shot("b.png", kSaved + 30);
    // Four shots share one second, so an index ordered by time has to keep the listing order among
    // equals.
    for (const char* name : {"c1.jpg", "c2.PNG", "c3.jpg", "c4.png"}) shot(name, kSaved + 100);
    shot("d.jpg", kSaved - 400);
    shot("e.png", kSaved + 700);
    shot("f.jpeg", kSaved + 5);
    shot("g.txt", kSaved - 5);
    fs::create_directory(game / "Screenshots/h.jpg");
    // Places the folder at 20:11:40. The plain scan below looks only at extension and time, so the
    // folder takes part like a shot.
    const timespec ts[2] = {{kSaved - 200, 0}, {kSaved - 200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (game / "Screenshots/h.jpg").c_str(), ts, 0), 0);

    // The rule read plainly: the closest within 600 seconds, the first listed between equals.
    const auto scan = [&](std::int64_t target) -> std::optional<fs::path> {
        std::optional<fs::path> best;
        std::int64_t best_distance = 0;
        for (const auto& e : fs::directory_iterator(game / "Screenshots")) {
            std::string name = e.path().extension().string();
            // tolower is undefined for negative values other than EOF, hence the cast to unsigned
            // char.
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name != ".jpg" && name != ".png") continue;
            struct stat st {};
            EXPECT_EQ(::lstat(e.path().c_str(), &st), 0);
            const std::int64_t distance = std::abs(target - st.st_mtim.tv_sec);
            // The strict comparison keeps the first listed file when a later one is equally close.
            if (distance <= 600 && (!best || distance < best_distance)) {
                best = e.path();
                best_distance = distance;
            }
        }
        return best;
    };

    // Made after the last shot, because it knows only the files present at this moment.
    const ScreenshotIndex index(game.path());
    int found = 0;
    // 20:15:00 is kSaved: every 7 seconds from 20:01:00 to 20:29:00.
    for (int offset = -840; offset <= 840; offset += 7) {
        // Seconds since 20:00:00. An offset of -7 gives 893, which prints as 20:14:53.
        const int at = 15 * 60 + offset;
        char saved[32];
        std::snprintf(saved, sizeof saved, "2024-05-01 20:%02d:%02d", at / 60, at % 60);
        const auto expected = scan(kSaved + offset);
        EXPECT_EQ(index.find(saved), expected) << saved;
        EXPECT_EQ(find_spot_screenshot(game.path(), saved), expected) << saved;
        found += expected.has_value();
    }
    // Guards against an empty comparison: if nothing matched, all 241 steps would agree on nullopt
    // and still pass.
    EXPECT_GT(found, 100);
    EXPECT_EQ(index.find("2024-05-01 20:15"), std::nullopt);

    // The folder was read once, when the index was made.
    fs::remove_all(game / "Screenshots");
    // b.png was taken at exactly this second. The index still returns its path although the file
    // is gone, while a lookup or an index made now finds nothing.
    EXPECT_EQ(index.find("2024-05-01 20:15:30"), game / "Screenshots/b.png");
    EXPECT_EQ(find_spot_screenshot(game.path(), "2024-05-01 20:15:30"), std::nullopt);
    EXPECT_EQ(ScreenshotIndex(game.path()).find("2024-05-01 20:15:30"), std::nullopt);
}

// Needs no pinned zone: without a folder the answer is the same whatever instant the text stands
// for.
TEST(SpotScreenshotFolder, MissingFolderGivesNone) {
    TempDir game;
    EXPECT_EQ(find_spot_screenshot(game.path(), "2024-05-01 20:15:00"), std::nullopt);
}

} // namespace
} // namespace vl
