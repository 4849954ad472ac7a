/*
 * Checks two readers of PE bytes: one finds the version block by its signature, the other follows
 * the offset stored in the DOS header to the characteristics word. The tests take images from
 * build_pe, cut or patch them in memory and compare the optional result with a value or with
 * nullopt. The last test damages the image at random and runs both readers over it.
 */
#include "core/pe.hpp"

#include <gtest/gtest.h>

#include <random>

#include "synth/pe_builder.hpp"
#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

using synth::build_pe;
using synth::kPeFixedInfoOffset;
using synth::PeSpec;

// Writes v low byte first, as PE fields are stored: 0x20 becomes 20 00 00 00. Nothing is resized,
// so the caller must see to it that at + 4 lies within the string.
void put_u32(std::string& bytes, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

TEST(PeVersion, ReadsFileAndProductVersions) {
    test::TempDir dir;
    PeSpec spec;
    spec.file_version = PeVersion{3, 3, 5, 12340};
    spec.product_version = PeVersion{1, 2, 65535, 7};
    spec.pad_to = 1 << 16;
    synth::write_pe(dir / "Wow.exe", spec);
    EXPECT_EQ(read_pe_version(dir / "Wow.exe", false), (PeVersion{3, 3, 5, 12340}));
    EXPECT_EQ(read_pe_version(dir / "Wow.exe", true), (PeVersion{1, 2, 65535, 7}));
}

TEST(PeVersion, NoneWithoutAReadableCompleteBlock) {
    test::TempDir dir;
    EXPECT_EQ(read_pe_version(dir / "missing.exe", false), std::nullopt);
    std::filesystem::create_directory(dir / "folder.exe");
    EXPECT_EQ(read_pe_version(dir / "folder.exe", false), std::nullopt);

    PeSpec bare;
    bare.file_version.reset();
    bare.product_version.reset();
    EXPECT_EQ(pe_version_in(build_pe(bare), false), std::nullopt);
    EXPECT_EQ(pe_version_in("", false), std::nullopt);
    // Three of the signature's four bytes: a partial match at the end of the input must not count.
    EXPECT_EQ(pe_version_in(std::string_view("\xBD\x04\xEF", 3), false), std::nullopt);

    // The block starts within the last 15 bytes: no file version. The product version needs 24.
    const std::string full = build_pe();
    // Counted from the signature, the file version fills bytes 8 to 15 and the product version
    // bytes 16 to 23, hence the limits of 16 and 24.
    EXPECT_EQ(pe_version_in(full.substr(0, kPeFixedInfoOffset + 15), false), std::nullopt);
    EXPECT_EQ(pe_version_in(full.substr(0, kPeFixedInfoOffset + 16), false), kWotlkVersion);
    EXPECT_EQ(pe_version_in(full.substr(0, kPeFixedInfoOffset + 23), true), std::nullopt);
    EXPECT_EQ(pe_version_in(full.substr(0, kPeFixedInfoOffset + 24), true), kWotlkVersion);
}

TEST(PeVersion, FirstSignatureWins) {
    std::string bytes = build_pe();
    std::string first = std::string("\xBD\x04\xEF\xFE", 4) + std::string(4, '\0');
    // The high word of each pair comes second in memory: 02 00 01 00 is 0x00010002, so 1.2. The
    // length 8 is needed because the literal holds zero bytes.
    first += std::string("\x02\x00\x01\x00\x04\x00\x03\x00", 8); // 1.2.3.4
    EXPECT_EQ(pe_version_in(first + bytes, false), (PeVersion{1, 2, 3, 4}));
}

TEST(PeCharacteristics, ReadsTheWordOfAnI386Header) {
    const std::string bytes = build_pe();
    // The PE header is at 0x80; 4 signature bytes and 18 bytes of the file header come before the
    // word.
    EXPECT_EQ(pe_characteristics(bytes), (PeCharacteristics{0x80 + 22, 0x0102}));
    PeSpec aware;
    aware.characteristics = 0x0122;
    EXPECT_EQ(pe_characteristics(build_pe(aware))->value & kLargeAddressAware, kLargeAddressAware);
}

TEST(PeCharacteristics, RefusesOtherBytes) {
    PeSpec wide;
    wide.machine = 0x8664;
    std::string no_mz = build_pe();
    no_mz[0] = 'Z';
    std::string far = build_pe();
    // In 32 bits, 0xFFFFFFFF + 24 would wrap to 23 and pass a length check.
    put_u32(far, 0x3C, 0xFFFFFFFF);
    std::string near_end = build_pe().substr(0, 0x80 + 23); // the word ends one byte short
    std::string bad_sig = build_pe();
    bad_sig[0x82] = 'X';
    const std::string cases[] = {build_pe(wide), build_pe().substr(0, 60), no_mz, far, near_end, bad_sig, ""};
    for (const auto& c : cases) EXPECT_EQ(pe_characteristics(c), std::nullopt) << c.size();
    EXPECT_TRUE(pe_characteristics(build_pe().substr(0, 0x80 + 24)));
    // The header may sit anywhere, even inside the 64-byte DOS header.
    std::string tight = build_pe().substr(0, 64);
    // The word then lies at 0x36 and 0x37, just before the offset field at 0x3C.
    put_u32(tight, 0x3C, 0x20);
    tight.replace(0x20, 4, std::string("PE\0\0", 4));
    tight[0x24] = 0x4C;
    tight[0x25] = 0x01;
    EXPECT_EQ(pe_characteristics(tight), (PeCharacteristics{0x20 + 22, 0}));
}

TEST(PeFuzz, MutatedHeadersNeverReadOutOfBounds) {
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(12340);
    const std::string base = build_pe();
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = base.substr(0, rng() % (base.size() + 1));
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < flips && !bytes.empty(); ++i)
            bytes[rng() % bytes.size()] = static_cast<char>(rng());
        // Random flips seldom hit the offset field, so about half the long inputs get a wholly
        // random one. The field ends at 0x40, which is why shorter inputs are left out.
        if (bytes.size() >= 0x40 && rng() % 2) put_u32(bytes, 0x3C, static_cast<std::uint32_t>(rng()));
        if (auto c = pe_characteristics(bytes)) {
            EXPECT_LE(c->offset + 2, bytes.size());
        }
        (void)pe_version_in(bytes, round % 2 == 0);
    }
}

} // namespace
} // namespace vl
