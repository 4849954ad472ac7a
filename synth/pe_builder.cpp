#include "synth/pe_builder.hpp"

#include <fstream>
#include <stdexcept>
#include <string_view>

namespace vl::synth {
namespace {

class Bytes {
public:
    void at(size_t offset) {
        if (data.size() < offset) data.resize(offset, '\0');
        pos = offset;
    }
    void u8(std::uint8_t v) {
        if (pos >= data.size()) data.resize(pos + 1, '\0');
        data[pos++] = static_cast<char>(v);
    }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void text(std::string_view s) {
        for (char c : s) u8(static_cast<std::uint8_t>(c));
    }
    void utf16(std::string_view ascii) {
        for (char c : ascii) u16(static_cast<std::uint16_t>(c));
        u16(0);
    }

    std::string data;
    size_t pos = 0;
};

constexpr std::uint32_t kLfanew = 0x80;
constexpr std::uint32_t kRawRsrc = 0x200;
constexpr std::uint32_t kRvaRsrc = 0x1000;
constexpr std::uint32_t kVersionInfo = 0x58; // inside the section
constexpr std::uint32_t kVersionInfoLength = 40 + 52;

std::uint32_t ms(const PeVersion& v) { return (std::uint32_t{v.major} << 16) | v.minor; }
std::uint32_t ls(const PeVersion& v) { return (std::uint32_t{v.patch} << 16) | v.build; }

void resource_directory(Bytes& b, std::uint32_t at, std::uint32_t id, std::uint32_t target, bool leaf) {
    b.at(kRawRsrc + at);
    b.u32(0); // characteristics
    b.u32(0); // time stamp
    b.u16(0);
    b.u16(0);
    b.u16(0); // named entries
    b.u16(1); // id entries
    b.u32(id);
    b.u32(leaf ? target : (target | 0x80000000u));
}

} // namespace

std::string build_pe(const PeSpec& spec) {
    Bytes b;
    const bool versioned = spec.file_version || spec.product_version;
    const std::uint32_t section_size = versioned ? kVersionInfo + kVersionInfoLength : 0x10;

    // DOS header: the magic and, at 0x3C, the PE header's offset.
    b.text("MZ");
    b.at(0x3C);
    b.u32(kLfanew);

    // PE signature and COFF file header.
    b.at(kLfanew);
    b.text(std::string_view("PE\0\0", 4));
    b.u16(spec.machine);
    b.u16(1);          // sections
    b.u32(0x4A6E0B1C); // time stamp
    b.u32(0);
    b.u32(0);
    b.u16(224); // optional header size
    b.u16(spec.characteristics);

    // PE32 optional header.
    const size_t opt = b.pos;
    b.u16(0x010B);
    b.at(opt + 28);
    b.u32(0x00400000); // image base
    b.u32(0x1000);     // section alignment
    b.u32(0x200);      // file alignment
    b.at(opt + 56);
    b.u32(0x2000); // image size
    b.u32(0x200);  // headers size
    b.at(opt + 68);
    b.u16(2); // Windows GUI subsystem
    b.at(opt + 92);
    b.u32(16); // data directories
    b.at(opt + 96 + 2 * 8);
    b.u32(versioned ? kRvaRsrc : 0); // resource directory
    b.u32(versioned ? section_size : 0);

    // The one section header.
    b.at(opt + 224);
    b.text(std::string_view(".rsrc\0\0\0", 8));
    b.u32(section_size);
    b.u32(kRvaRsrc);
    b.u32(0x200);
    b.u32(kRawRsrc);
    b.at(opt + 224 + 36);
    b.u32(0x40000040); // initialised data, readable

    b.at(kRawRsrc + section_size);
    if (versioned) {
        // RT_VERSION (16) -> id 1 -> language 0x409 -> data entry.
        resource_directory(b, 0x00, 16, 0x18, false);
        resource_directory(b, 0x18, 1, 0x30, false);
        resource_directory(b, 0x30, 0x409, 0x48, true);
        b.at(kRawRsrc + 0x48);
        b.u32(kRvaRsrc + kVersionInfo);
        b.u32(kVersionInfoLength);
        b.u32(0);
        b.u32(0);

        // VS_VERSIONINFO with its VS_FIXEDFILEINFO and no children.
        const PeVersion file = spec.file_version.value_or(PeVersion{});
        const PeVersion product = spec.product_version.value_or(file);
        b.at(kRawRsrc + kVersionInfo);
        b.u16(kVersionInfoLength);
        b.u16(52);
        b.u16(0);
        b.utf16("VS_VERSION_INFO");
        b.at(kPeFixedInfoOffset);
        b.u32(0xFEEF04BD);
        b.u32(0x00010000);
        b.u32(ms(file));
        b.u32(ls(file));
        b.u32(ms(product));
        b.u32(ls(product));
        b.u32(0x3F);       // flags mask
        b.u32(0);          // flags
        b.u32(0x00040004); // NT Windows32
        b.u32(1);          // application
        b.u32(0);
        b.u32(0);
        b.u32(0);
    }
    if (b.data.size() < spec.pad_to) b.data.resize(spec.pad_to, '\0');
    return b.data;
}

// Written without the test framework, so the demo service can make its game folder with it too.
void write_pe(const std::filesystem::path& path, const PeSpec& spec) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    const std::string bytes = build_pe(spec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

} // namespace vl::synth
