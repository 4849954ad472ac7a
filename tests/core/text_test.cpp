/*
 * Checks the text helpers byte by byte: repairing and trimming UTF-8, spotting control characters,
 * taking a path's last name, folding case and parsing numbers. The larger tests loop over tables
 * or lists and print the failing input; the others assert single calls.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>

namespace vl {
namespace {

// A cut but valid prefix such as E2 82 counts as one unit. ED A0 starts no valid sequence, so ED,
// A0 and 80 are each replaced, giving three.
TEST(LossyUtf8, OneReplacementPerMaximalIllFormedSubsequence) {
    const std::string R = "\xEF\xBF\xBD";
    // A hex escape takes in every hex digit after it, so literals are split before letters such as
    // b and A.
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xff", R},
        {"a\x80\x80"
         "b",
         "a" + R + R + "b"},
        {"\xE2\x82", R}, // truncated three-byte sequence: one replacement
        {"\xE2\x82"
         "A",
         R + "A"},
        {"\xF0\x9F\x98", R},                 // cut four-byte sequence
        {"\xED\xA0\x80", R + R + R},         // surrogate: E0 prefix not allowed
        {"\xC0\xAF", R + R},                 // overlong
        {"\xF4\x90\x80\x80", R + R + R + R}, // above U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
}

TEST(TrimUnicode, TrimsEveryWhiteSpaceCharacter) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"  abc\t\r\n", "abc"},
        {"\xC2\x85x\xC2\xA0", "x"},                     // U+0085, U+00A0
        {"\xE1\x9A\x80x\xE2\x80\x8A", "x"},             // U+1680, U+200A
        {"\xE2\x80\xA8\xE2\x80\xA9x\xE2\x80\xAF", "x"}, // U+2028, U+2029, U+202F
        {"\xE2\x81\x9Fx\xE3\x80\x80", "x"},             // U+205F, U+3000
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},             // U+200B is not white space
        {"a b", "a b"},
        {"   ", ""},
        {"x\xff ", "x\xff"},
    };
    // An invalid byte ends the trimming and is kept unrepaired: x, FF, space loses just the space.
    for (const auto& c : cases) EXPECT_EQ(trim_unicode(c.in), c.out) << c.in;
}

TEST(HasControlOrSpace, ControlsWhiteSpaceAndBrokenText) {
    using namespace std::string_view_literals;
    for (auto clean : {""sv, "https://a.example/p?q=1#x"sv, "caf\xC3\xA9"sv, "\xE2\x80\x8B"sv})
        EXPECT_FALSE(has_control_or_space(clean)) << clean;
    // The sv suffix keeps the full length, so the text with a NUL inside arrives whole instead of
    // ending there.
    for (auto bad : {"a b"sv, "a\tb"sv, "a\nb"sv, "a\0b"sv, "a\x7F"sv, "a\xC2\x85"sv, "a\xC2\xA0" "b"sv,
                     "\xE3\x80\x80"sv, "\xE2\x80\xA8"sv, "\xC2\x9B"sv, "a\xFF"sv})
        EXPECT_TRUE(has_control_or_space(bad)) << bad;
}

TEST(FinalName, FollowsComponents) {
    EXPECT_EQ(final_name("a/b.txt"), "b.txt");
    EXPECT_EQ(final_name("a/b/"), "b");
    EXPECT_EQ(final_name("a/b/."), "b");
    // A trailing ".." gives an empty name; it does not fall back to "a".
    EXPECT_EQ(final_name("a/.."), "");
    EXPECT_EQ(final_name("/"), "");
    EXPECT_EQ(final_name(""), "");
    EXPECT_EQ(final_name("name"), "name");
}

TEST(AsciiFolding, LeavesOtherBytesAlone) {
    EXPECT_TRUE(iequals_ascii("SET realmList", "set REALMLIST"));
    // The two letters differ in their second byte, 89 against A9, which ASCII folding leaves
    // alone.
    EXPECT_FALSE(iequals_ascii("\xC3\x89", "\xC3\xA9"));
    EXPECT_EQ(ascii_lower("Wow.EXE\xC3\x89"), "wow.exe\xC3\x89");
    EXPECT_TRUE(ends_with_ascii_ci("C:\\GAMES\\WOW.EXE", "wow.exe"));
}

// 4294967295 is the largest 32-bit value; one more gives nullopt instead of wrapping to 0. One
// leading plus is accepted, a minus or a space is not.
TEST(ParseU32Decimal, SignsAndRange) {
    using O = std::optional<std::uint32_t>;
    const struct {
        const char* in;
        O out;
    } cases[] = {
        {"0", 0u},
        {"+7", 7u},
        {"007", 7u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-1", std::nullopt},
        {"++1", std::nullopt},
        {"+-1", std::nullopt},
        {"1a", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_u32_decimal(c.in), c.out) << c.in;
}

// Lowering can change the length: C4 B0, two bytes, becomes 69 CC 87, three. Sigma's result
// depends on its place in the word.
TEST(UnicodeLower, FullRulesAndRepairedBytes) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"AppData", "appdata"},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"}, // ÉTÉ -> été
        {"\xC4\xB0", "i\xCC\x87"},                  // İ -> i + combining dot (full mapping)
        {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},   // ΟΣ -> ος (final sigma)
        {"\xE2\x84\xAA", "k"},                      // Kelvin sign
        {"A\xff", "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.in), c.out) << c.in;
}

} // namespace
} // namespace vl
