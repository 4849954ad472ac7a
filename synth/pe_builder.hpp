#pragma once
// Builds small but well-formed 32-bit Windows executables for the tests and the demo's game client:
// DOS header, PE and COFF headers, a PE32 optional header and one .rsrc section holding a
// VS_VERSIONINFO resource.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/pe.hpp"

namespace vl::synth {

struct PeSpec {
    std::uint16_t machine = 0x014C;         // i386; 0x8664 makes a 64-bit header
    std::uint16_t characteristics = 0x0102; // executable image, 32-bit machine
    // The version resource; none leaves the executable without one.
    std::optional<PeVersion> file_version = kWotlkVersion;
    std::optional<PeVersion> product_version = kWotlkVersion;
    std::uint32_t pad_to = 0; // append zero bytes up to this length
};

// The bytes of an executable as `spec` describes it.
std::string build_pe(const PeSpec& spec = {});
// build_pe written to `path` (parent folders created).
void write_pe(const std::filesystem::path& path, const PeSpec& spec = {});
// Offset of the fixed version block's signature in build_pe's output (when it has one).
inline constexpr std::uint32_t kPeFixedInfoOffset = 0x200 + 0x58 + 40;

} // namespace vl::synth
