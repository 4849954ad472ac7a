/*
 * Checks which texts parse_semver accepts and how compare_semver ranks those it accepts. The two
 * ordering tests go through order(), which parses both texts and reduces the comparison to -1, 0
 * or 1; the refusal test calls the parser alone.
 */
#include "app/update/semver.hpp"

#include <gtest/gtest.h>

namespace vl {
namespace {

int order(const char* a, const char* b) {
    const auto x = parse_semver(a), y = parse_semver(b);
    EXPECT_TRUE(x && y) << a << " " << b;
    // 99 is none of the expected results, so a text that does not parse also fails the caller's
    // check, and an empty result is never dereferenced.
    if (!x || !y) return 99;
    const auto c = compare_semver(*x, *y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

TEST(SemVer, OnlyANewerVersionThanTheRunningOneRanksAbove) {
    const struct {
        const char* published;
        int against_running; // compared with 0.1.40
    } table[] = {
        {"0.1.40", 0}, {"0.1.39", -1}, {"0.1.40-beta", -1}, {"0.1.41", 1},         {"0.2.0", 1},
        {"1.0.0", 1},  {"0.1.100", 1}, {"v0.1.41", 1},      {"0.1.40+build.7", 0}, {"0.0.99", -1},
    };
    for (const auto& row : table)
        EXPECT_EQ(order(row.published, "0.1.40"), row.against_running) << row.published;
}

TEST(SemVer, PreReleaseOrder) {
    // Numeric parts compare as numbers: beta.2 stands before beta.11, which a comparison as text
    // would turn round.
    const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0"};
    for (size_t i = 0; i + 1 < std::size(ascending); ++i)
        EXPECT_EQ(order(ascending[i], ascending[i + 1]), -1) << ascending[i] << " < " << ascending[i + 1];
}

TEST(SemVer, RefusesWhatIsNotASemanticVersion) {
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.x", "1.2.3-a..b",
                            "1.2.3+", " 1.2.3", "1.2.3 ", "-1.2.3", "18446744073709551616.0.0"}) {
        EXPECT_FALSE(parse_semver(bad)) << bad;
    }
}

} // namespace
} // namespace vl
