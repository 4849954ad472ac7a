/*
 * Pulls version numbers and header flags out of executable bytes, with `le` as the one
 * bounds-checked reader. A version comes from a plain search for the block's signature, with no
 * walk through the resource directory, which is why read_pe_version loads the whole file. The
 * flags come from following the header offset stored at 0x3C. A read past the end gives an empty
 * result.
 */
#include "core/pe.hpp"

#include "core/file_io.hpp"
#include "core/paths.hpp"

namespace vl {
namespace {

// The little-endian word of `n` bytes at `at`, or none when it would end beyond the bytes.
// 64-bit arithmetic: `at` comes from the file and may be near the top of its range.
std::optional<std::uint32_t> le(std::string_view bytes, std::uint64_t at, int n) {
    if (at > bytes.size() || bytes.size() - at < static_cast<std::uint64_t>(n)) return std::nullopt;
    std::uint32_t v = 0;
    // Goes from the last byte down, so the byte at `at` ends up lowest: 4C 01 gives 0x01, then
    // 0x014C.
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::uint64_t>(i)]);
    return v;
}

} // namespace

std::optional<PeVersion> pe_version_in(std::string_view bytes, bool product) {
    constexpr std::string_view kSignature("\xBD\x04\xEF\xFE", 4);
    const size_t at = bytes.find(kSignature);
    if (at == std::string_view::npos) return std::nullopt;
    // Counted from the signature, the file version's two words start at byte 8 and the product
    // version's at 16.
    const std::uint64_t first = at + (product ? 16u : 8u);
    const auto ms = le(bytes, first, 4);
    const auto ls = le(bytes, first + 4, 4);
    if (!ms || !ls) return std::nullopt;
    // Each word holds two parts, high half first: 3.3.5.12340 is ms 0x00030003 and ls 0x00053034.
    return PeVersion{static_cast<std::uint16_t>(*ms >> 16), static_cast<std::uint16_t>(*ms & 0xFFFF),
                     static_cast<std::uint16_t>(*ls >> 16), static_cast<std::uint16_t>(*ls & 0xFFFF)};
}

std::optional<PeVersion> read_pe_version(const std::filesystem::path& file, bool product) {
    auto bytes = read_whole_file(file);
    if (!bytes) return std::nullopt;
    return pe_version_in(*bytes, product);
}

std::optional<PeCharacteristics> pe_characteristics(std::string_view bytes) {
    if (bytes.size() < 64 || bytes.substr(0, 2) != "MZ") return std::nullopt;
    // Dereferenced unchecked because of the 64-byte minimum above: this read ends at 0x3C + 4 =
    // 64.
    const std::uint64_t pe = *le(bytes, 0x3C, 4);
    const auto signature = le(bytes, pe, 4);
    if (!signature || *signature != 0x00004550) return std::nullopt; // "PE\0\0"
    const auto machine = le(bytes, pe + 4, 2);
    if (!machine || *machine != 0x014C) return std::nullopt;
    // Characteristics is the last field of the 20-byte COFF header: 4 signature bytes plus 18.
    const auto value = le(bytes, pe + 22, 2);
    if (!value) return std::nullopt;
    return PeCharacteristics{pe + 22, static_cast<std::uint16_t>(*value)};
}

} // namespace vl
