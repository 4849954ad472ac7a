// Minisign signatures made at run time by the minisign program, checked by the launcher.

#include "core/minisign.hpp"

#include "tests/support/minisign_keys.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace vl {
namespace {

namespace fs = std::filesystem;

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
    EXPECT_EQ(base64_decode(""), "");
    for (const char* bad : {"aGVsbG8", "aGV=bG8=", "a===", "aGk=\n", "aG!="})
        EXPECT_FALSE(base64_decode(bad)) << bad;
}

} // namespace
} // namespace vl
