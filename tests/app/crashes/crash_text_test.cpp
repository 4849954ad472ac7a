/*
 * Pins how crash reports are matched to the service, stripped of names, and counted. Reports go
 * straight through pure text functions, while the crash numbers make a trip through crashes.json
 * in a temporary folder. The loader turns what it cannot accept into an empty map, and the saver
 * reports nothing, so the file tests look at the disk to learn what happened.
 */
#include <gtest/gtest.h>

#include "app/crashes/crash_text.hpp"
#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

const std::vector<std::string> kRealms = {"Veskaroth", "Glaswynde"};

// Either line can decide: a foreign realmList host still counts when a later "Realm:" line names
// one of kRealms. The host and the realm name match in any case, but the "Realm:" label does not.
TEST(CrashForService, LinesThatDecide) {
    struct Case {
        std::string report;
        bool service;
    } cases[] = {
        {"  sEt ReAlMlIsT \"LOGON.VESKAROTH.EXAMPLE\"  \r\n", true},
        {"x\nSET realmList logon.veskaroth.example:3724\n", true},
        {"SET realmList other.example\nRealm: nobody\n", false},
        {"SET realmList other.example\nRealm: glaswynde [PvP, en]\n", true},
        {"realm: Veskaroth\n", false}, // label in lower case
        {"Realm:   \n", false},
        {"Realm: Veskaroth\r\n", true},
        {"Realm:\xE2\x80\x83Veskaroth\xE2\x80\x83\n", true}, // Unicode blanks around the name
        {"Realm: Veskaroth\xE2\x80\x83[x]", false},          // only " [" ends the name
        {"Realm: Veskaroth [x] [y]", true},
        {"Realm: Veskarot\n", false},
        {"SET realmList \n", false}, // nothing after the 14 bytes
        {"SET realmList", false},
        {"SET realmLis\xC3\xA9logon.veskaroth.example", false}, // 15th byte inside a character
        {"\xC2\xA0\xE3\x80\x80SET realmlist logon.veskaroth.example", true},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crash_is_for_service(c.report, "logon.veskaroth.example", kRealms), c.service) << c.report;
}

// A labelled line loses its whole value but keeps the blank after the label and its line ending. A
// folder name runs up to the next slash, backslash, quote or line end, so "Jane Doe" is masked as
// one name.
TEST(CrashRedaction, MasksLabelledLinesAndHomeFolders) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"User: jane\r\nComputer:\tDESK\nok\n", "User: ***\r\nComputer:\t***\nok\n"},
        {"Path C:\\Users\\player\\AppData\\x.dll\n", "Path C:\\Users\\***\\AppData\\x.dll\n"},
        {"/Users/player/Library", "/Users/***/Library"},
        {"a \\USERS\\Jane Doe\\b", "a \\USERS\\***\\b"},
        {"a \\users\\\\b", "a \\users\\\\b"}, // empty name: unchanged
        {"end /users/tail", "end /users/***"},
        {"\"C:\\users\\bob\" and /home/alice/.wine and Z:\\home\\carol\\x\n",
         "\"C:\\users\\***\" and /home/***/.wine and Z:\\home\\***\\x\n"},
        {"/HOME/Eve\r\n", "/HOME/***\r\n"},
        {"User is C:\\Users\\x\n", "User is C:\\Users\\***\n"}, // not the "User:" label
        {"line1 /users/a\nline2 /users/b", "line1 /users/***\nline2 /users/***"},
    };
    for (const auto& c : cases) EXPECT_EQ(redact_report(c.in), c.out) << c.in;
}

TEST(CrashIds, ReadsOnlyAnObjectOfUnsignedNumbers) {
    TempDir dir;
    const auto path = dir / "crashes.json";
    // Nothing has been written yet: a missing file reads as no ids.
    EXPECT_TRUE(load_crash_ids(path).empty());
    struct Case {
        const char* text;
        // One bad value empties the whole result. 18446744073709551615 is the largest 64-bit
        // unsigned number and must survive exactly.
        CrashIds ids;
    } cases[] = {
        {" { \"b\" : 2 , \"a\":0 } \n", {{"a", 0}, {"b", 2}}},
        {"{\"a\":18446744073709551615}", {{"a", 18446744073709551615ull}}},
        {"[1,2]", {}},
        {"{\"a\":-1}", {}},
        {"{\"a\":1.5}", {}},
        {"{\"a\":\"1\"}", {}},
        {"{\"a\":1} x", {}},
        // A map: a crash id given twice keeps its later number, the others stay.
        {"{\"a\":1,\"b\":2,\"a\":3}", {{"a", 3}, {"b", 2}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        write_file(path, c.text);
        EXPECT_EQ(load_crash_ids(path), c.ids) << c.text;
    }
}

TEST(CrashIds, WritesCompactObjectInByteOrder) {
    TempDir dir;
    const auto path = dir / "crashes.json";
    save_crash_ids(path, {});
    EXPECT_EQ(read_file(path), "{}");
    save_crash_ids(path, {{"b", 7}, {"B", 0}, {"\xC3\xA9t\xC3\xA9", 3}, {"a\"q", 1}});
    // Byte order puts "B" (0x42) before "a" (0x61) and "b" (0x62), with the accented key (0xC3)
    // last.
    EXPECT_EQ(read_file(path), "{\"B\":0,\"a\\\"q\":1,\"b\":7,\"\xC3\xA9t\xC3\xA9\":3}");
    // Nothing else is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // A folder in the file's place: the write fails quietly and leaves the folder as it was.
    TempDir other;
    // The inner folder shows that the contents survive too, not just the outer name.
    std::filesystem::create_directories(other / "crashes.json/inner");
    save_crash_ids(other / "crashes.json", {{"a", 1}});
    EXPECT_TRUE(std::filesystem::is_directory(other / "crashes.json/inner"));
}

} // namespace
} // namespace vl
