// Minisign signatures made at run time by the minisign program, checked by the launcher.

#include "core/minisign.hpp"

#include "tests/support/minisign_keys.hpp"
#include "tests/support/temp_dir.hpp"

#include <openssl/evp.h>

#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace vl {
namespace {

namespace fs = std::filesystem;

std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// The same bytes with the lowest spare bit of the last character set: a second spelling.
std::string respelled(std::string text) {
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t last = text.find_last_not_of('=');
    EXPECT_LT(last + 1, text.size()) << "no padding, no spare bits: " << text;
    text[last] = alphabet[alphabet.find(text[last]) + 1];
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

class Minisign : public ::testing::Test {
protected:
    void SetUp() override { test::write_file(file, "the new launcher\n"); }

    Result<void> check(const std::string& signature_text, const std::string& key_setting) {
        auto key = parse_minisign_key_setting(key_setting);
        if (!key) return fail(key.error());
        auto signature = parse_minisign_signature(signature_text);
        if (!signature) return fail(signature.error());
        return verify_minisign(*key, *signature, file);
    }

    test::TempDir tmp;
    fs::path file = tmp / "package";
    test::MinisignKeys keys;
};

TEST_F(Minisign, TheSettingIsTheKeyTextInBase64) {
    // One line, whatever the key: minisign writes the key id in its comment without leading zeros,
    // so the text's length varies from key to key.
    EXPECT_EQ(keys.public_setting().find_first_of("\r\n"), std::string::npos);
    const auto from_setting = parse_minisign_key_setting(keys.public_setting());
    const auto from_text = parse_minisign_key_text(keys.public_text());
    ASSERT_TRUE(from_setting && from_text);
    EXPECT_EQ(from_setting->key, from_text->key);
    EXPECT_FALSE(parse_minisign_key_setting(keys.public_text()));
    EXPECT_FALSE(parse_minisign_key_setting("AAAA"));
}

TEST_F(Minisign, PrehashedAndLegacySignaturesVerify) {
    const auto prehashed = keys.sign(file, "timestamp:1 file:package");
    EXPECT_TRUE(parse_minisign_signature(prehashed)->prehashed);
    EXPECT_TRUE(check(prehashed, keys.public_setting()));
    const auto legacy = keys.sign(file, "legacy", true);
    EXPECT_FALSE(parse_minisign_signature(legacy)->prehashed);
    EXPECT_TRUE(check(legacy, keys.public_setting()));
}

TEST_F(Minisign, TamperedVariantsAreRefused) {
    for (bool legacy : {false, true}) {
        const std::string signature = keys.sign(file, "trusted words", legacy);

        test::write_file(file, "the new launcheR\n");
        EXPECT_FALSE(check(signature, keys.public_setting())) << "a changed byte, legacy " << legacy;
        test::write_file(file, "the new launcher\n");

        // One bit of the signature itself (the second line's last signature byte).
        auto lines = signature;
        const size_t second = lines.find('\n') + 1;
        const size_t end = lines.find('\n', second);
        lines[end - 3] = lines[end - 3] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(check(lines, keys.public_setting())) << "signature, legacy " << legacy;

        auto comment = signature;
        comment.replace(comment.find("trusted words"), 13, "trusted wordz");
        const auto refused = check(comment, keys.public_setting());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message_text(), "the update signature's trusted comment was altered");

        const test::MinisignKeys other;
        const auto foreign = check(signature, other.public_setting());
        ASSERT_FALSE(foreign);
        EXPECT_EQ(foreign.error().message_text(), "the update was signed with another key");
    }
}

TEST_F(Minisign, Base64) {
    EXPECT_EQ(base64_decode("aGVsbG8="), "hello");
    EXPECT_EQ(base64_decode("aGk="), "hi");
    EXPECT_EQ(base64_decode("/w=="), "\xFF");
    EXPECT_EQ(base64_decode(""), "");
    // The last four: unused low bits set, which lenient decoders read as "hello", "hi" and "\xFF".
    for (const char* bad : {"aGVsbG8", "aGV=bG8=", "a===", "aGk=\n", "aG!=", "aGVsbG9=", "aGl=", "/x==", "/4=="})
        EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST_F(Minisign, KeysAndSignaturesHaveOneSpellingOnly) {
    // The key setting: a key text whose length leaves padding, so its last character has spare bits.
    std::string text = keys.public_text();
    if (text.size() % 3 == 0) text.pop_back(); // the final line feed is optional
    const std::string setting = base64(text);
    ASSERT_TRUE(parse_minisign_key_setting(setting));
    EXPECT_FALSE(parse_minisign_key_setting(respelled(setting)));

    // The signature line (74 bytes) and the global signature (64 bytes) both end in padding.
    const std::string signature = keys.sign(file, "trusted words");
    ASSERT_TRUE(check(signature, keys.public_setting()));
    for (const size_t line : {1u, 3u}) {
        auto lines = lines_of(signature);
        lines[line] = respelled(lines[line]);
        EXPECT_FALSE(parse_minisign_signature(join_lines(lines))) << "line " << line;
    }
}

TEST_F(Minisign, OnlyTheTwoEd25519AlgorithmsAreKnown) {
    const std::string signature = keys.sign(file, "trusted words", true);
    ASSERT_TRUE(check(signature, keys.public_setting()));
    for (const char* algorithm : {"ed", "eD", "EE", "Ee", "\0\0"}) {
        auto lines = lines_of(signature);
        std::string raw = base64_decode(lines[1]).value();
        raw.replace(0, 2, algorithm, 2);
        lines[1] = base64(raw);
        const auto parsed = parse_minisign_signature(join_lines(lines));
        ASSERT_FALSE(parsed) << algorithm;
        EXPECT_EQ(parsed.error().message_text(), "the update signature uses an unknown algorithm");
    }
}

} // namespace
} // namespace vl
