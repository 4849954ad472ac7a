/*
 * Checks the parsing of local date and time text and its conversion to Unix seconds under fixed
 * time zones. ScopedTz sets the zone for a block, and the conversion is checked on both sides of
 * clock changes, where a local time can be missing or occur twice.
 */
#include "core/local_time.hpp"

#include <gtest/gtest.h>

#include "tests/support/scoped_tz.hpp"

namespace vl {
namespace {

using test::ScopedTz;

// An empty result normally means that the time has no single Unix value; text that does not parse
// is reported as a failure as well.
std::optional<std::int64_t> unix_of(const char* text) {
    const auto dt = parse_local_date_time(text);
    EXPECT_TRUE(dt) << text;
    return dt ? local_to_unix(*dt) : std::nullopt;
}

TEST(LocalDateTimeParse, Forms) {
    const auto dt = parse_local_date_time("2024-05-01 20:15:07");
    ASSERT_TRUE(dt);
    EXPECT_EQ(dt->year, 2024);
    EXPECT_EQ(dt->month, 5);
    EXPECT_EQ(dt->day, 1);
    EXPECT_EQ(dt->hour, 20);
    EXPECT_EQ(dt->minute, 15);
    EXPECT_EQ(dt->second, 7);
    EXPECT_TRUE(parse_local_date_time("2024-5-1 8:05:09"));
    EXPECT_TRUE(parse_local_date_time("2024-02-29 00:00:00"));
    // Month, day and hour may have one digit, but a two-digit year, a three-digit month and blanks
    // at either end are refused.
    for (const char* bad :
         {"2024-05-01 20:15", "", "2024-05-01T20:15:00", "2024-05-01 20:15:00 ", " 2024-05-01 20:15:00",
          "24-05-01 20:15:00", "2024-13-01 00:00:00", "2023-02-29 00:00:00", "2024-04-31 00:00:00",
          "2024-05-01 24:00:00", "2024-05-01 20:60:00", "2024-05-01  20:15:00", "2024-005-01 20:15:00"})
        EXPECT_FALSE(parse_local_date_time(bad)) << bad;
}

TEST(LocalToUnix, CentralEuropeRule) {
    ScopedTz tz(test::kCentralEurope);
    EXPECT_EQ(unix_of("2024-05-01 20:15:00"), 1714587300); // summer time, UTC+2
    EXPECT_EQ(unix_of("2024-01-15 12:00:00"), 1705316400); // winter time, UTC+1
    // Spring forward: 02:00 to 02:59:59 do not exist.
    EXPECT_EQ(unix_of("2024-03-31 01:59:59"), 1711846799);
    EXPECT_EQ(unix_of("2024-03-31 02:00:00"), std::nullopt);
    EXPECT_EQ(unix_of("2024-03-31 02:30:00"), std::nullopt);
    // One second after 01:59:59, since the missing hour takes no time.
    EXPECT_EQ(unix_of("2024-03-31 03:00:00"), 1711846800);
    // Fall back: 02:00 to 02:59:59 happen twice.
    EXPECT_EQ(unix_of("2024-10-27 01:59:59"), 1729987199);
    EXPECT_EQ(unix_of("2024-10-27 02:00:00"), std::nullopt);
    EXPECT_EQ(unix_of("2024-10-27 02:30:00"), std::nullopt);
    // 7201 seconds after 01:59:59: the repeated hour counts twice, plus one second.
    EXPECT_EQ(unix_of("2024-10-27 03:00:00"), 1729994400);
}

TEST(LocalToUnix, OtherZones) {
    {
        ScopedTz tz("UTC0");
        EXPECT_EQ(unix_of("2024-05-01 18:15:00"), 1714587300);
        EXPECT_EQ(unix_of("1970-01-01 00:00:00"), 0);
    }
    {
        // POSIX zone strings count west as positive, so -10 means UTC+10; M10.1.0 is the first
        // Sunday of October.
        ScopedTz tz("AEST-10AEDT,M10.1.0,M4.1.0/3"); // southern hemisphere: the gap is in October
        EXPECT_EQ(unix_of("2024-10-06 01:59:59"), 1728143999);
        EXPECT_EQ(unix_of("2024-10-06 02:30:00"), std::nullopt);
    }
}

} // namespace
} // namespace vl
