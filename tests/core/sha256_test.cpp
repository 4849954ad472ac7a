/*
 * Checks SHA-256 over whole strings, over pieces fed to one hasher and over files, and then the
 * helpers that compare and validate hex digests. Two well-known digests anchor the string
 * function, which then serves as the reference for the files.
 */
#include "core/sha256.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

constexpr const char* kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256_hex(""), kEmpty);
    EXPECT_EQ(sha256_hex("abc"), kAbc);
    Sha256 h;
    h.update("a");
    // An empty piece in the middle must leave the running state as it is.
    h.update("");
    h.update("bc");
    EXPECT_EQ(h.finish_hex(), kAbc);
    h.update("abc");
    EXPECT_EQ(h.finish_hex(), kAbc) << "the hasher starts over after a digest";
}

TEST(Sha256, FilesAcrossChunkBoundaries) {
    test::TempDir dir;
    // One byte below, at and above 8192, then three full chunks and a rest of 5 bytes.
    for (size_t size : {size_t{0}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{3 * 8192 + 5}}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + 7);
        test::write_file(dir / "f", bytes);
        EXPECT_EQ(sha256_file(dir / "f"), std::optional<std::string>(sha256_hex(bytes))) << size;
    }
    EXPECT_EQ(sha256_file(dir / "missing"), std::nullopt);
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(sha256_file(dir / "folder"), std::nullopt);
}

TEST(Sha256, DigestComparisonAndShape) {
    EXPECT_TRUE(same_digest(kAbc, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    // Letter case is ignored, but length is not: one trailing space makes the digests differ.
    EXPECT_FALSE(same_digest(kAbc, std::string(kAbc) + " "));
    EXPECT_FALSE(same_digest(kAbc, kEmpty));
    EXPECT_TRUE(is_sha256_hex(kAbc));
    EXPECT_TRUE(is_sha256_hex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    EXPECT_FALSE(is_sha256_hex(std::string(kAbc).substr(1)));
    // Both strings have the right length of 64. The letter g follows f, and the slash comes right
    // before 0 in ASCII, so they probe the edges of the digit ranges.
    EXPECT_FALSE(is_sha256_hex(std::string(63, 'a') + "g"));
    EXPECT_FALSE(is_sha256_hex(std::string(62, 'a') + "/x"));
}

} // namespace
} // namespace vl
