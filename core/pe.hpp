#pragma once
// Reading a Windows executable's version resource and its COFF header flags, from bytes alone:
// the launcher never loads or runs the file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vl {

// A four-part version as a version resource holds it (major.minor.patch.build).
struct PeVersion {
    std::uint16_t major = 0, minor = 0, patch = 0, build = 0;
    bool operator==(const PeVersion&) const = default;
};

// The client build every realm expects: 3.3.5.12340.
inline constexpr PeVersion kWotlkVersion{3, 3, 5, 12340};

// The file version (product false) or product version (product true) of the first fixed version
// block (signature 0xFEEF04BD) found in `bytes`; none without a block or when it is cut off.
std::optional<PeVersion> pe_version_in(std::string_view bytes, bool product);
// pe_version_in of the whole file; none when it cannot be read.
std::optional<PeVersion> read_pe_version(const std::filesystem::path& file, bool product);

// The large-address-aware bit of the COFF Characteristics word.
inline constexpr std::uint16_t kLargeAddressAware = 0x0020;

// Where the Characteristics word of a 32-bit (i386) executable lies and what it holds.
struct PeCharacteristics {
    std::uint64_t offset = 0; // from the start of the file
    std::uint16_t value = 0;
    bool operator==(const PeCharacteristics&) const = default;
};

// The Characteristics word of the i386 executable whose first bytes are `bytes` (callers pass
// the first 4096); none when the bytes are not such an executable's headers.
std::optional<PeCharacteristics> pe_characteristics(std::string_view bytes);

} // namespace vl
