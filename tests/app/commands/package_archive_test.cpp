#include "app/commands/package_archive.hpp"

#include "tests/support/package_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace vl {
namespace {
namespace fs = std::filesystem;
using synth::ZipEntry;

class PackageArchive : public ::testing::Test {
protected:
    // The page's error text of reading an archive of these entries, or the names read.
    std::string read(const std::vector<ZipEntry>& entries, std::uint64_t release_size = 1 << 20) {
        test::write_file(path, synth::build_zip(entries));
        return read_path(release_size);
    }
    std::string read_path(std::uint64_t release_size = 1 << 20) {
        const auto r = read_package_archive(path, release_size);
        if (!r) return error_text_for_ui(r.error());
        std::string names;
        for (const auto& e : *r) names += e.name + "=" + std::to_string(e.contents.size()) + ";";
        return names;
    }

    test::TempDir dir;
    fs::path path = dir / "Emberlith-1.0.0.zip";
    const ZipEntry dll{"Quennmist.dll", "MZdll"};
};

TEST_F(PackageArchive, NormalisesNamesAndSkipsFolders) {
    EXPECT_EQ(
        read({{"Emberlith/", ""},
              {"Emberlith\\settings\\schema.json", "{}"},
              {"/version.dll", "MZv"},
              dll,
              {"Emberlith/lamp_extract.exe", "MZx"},
              {"Emberlith-Setup.cmd", "@echo"},
              {"Emberlith-Uninstall.cmd", "@echo"},
              {"VeskarothHelper.exe", "MZ"},
              {"Emberlith/readme.txt...", "r"}}),
        "Emberlith/settings/schema.json=2;version.dll=3;Quennmist.dll=5;Emberlith/lamp_extract.exe=3;"
        "Emberlith-Setup.cmd=5;Emberlith-Uninstall.cmd=5;VeskarothHelper.exe=2;Emberlith/readme.txt...=1;");
}

TEST_F(PackageArchive, RefusedNames) {
    const struct {
        const char* name;
        const char* detail; // the name as normalised
    } cases[] = {
        {"../evil.txt", "../evil.txt"},
        {"a/../../b.txt", "a/../../b.txt"},
        {"Emberlith\\..\\x.txt", "Emberlith/../x.txt"},
        {"C:x.txt", "C:x.txt"},
        {"a/b:c", "a/b:c"},
        {"tool.exe", "tool.exe"},
        {"Emberlith/run.BAT", "Emberlith/run.BAT"},
        {"Emberlith/other.exe", "Emberlith/other.exe"},
        {"x/version.dll", "x/version.dll"},
        {"quennmist.dll.js", "quennmist.dll.js"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read({dll, {c.name, "x"}}), std::string("badPackage|") + c.detail) << c.name;

    // Two entries for one file, once normalised and with ASCII letter case folded: the second is named.
    EXPECT_EQ(read({dll, {"a/b.txt", "1"}, {"a\\b.txt", "2"}}), "badPackage|a/b.txt");
    EXPECT_EQ(read({{"Quennmist.ini", "1"}, dll, {"quennmist.ini", "2"}}), "badPackage|quennmist.ini");
    EXPECT_EQ(read({dll, {"Emberlith/x.txt", "1"}, {"EMBERLITH/X.txt", "2"}}), "badPackage|EMBERLITH/X.txt");
    // An exact duplicate (libzip cannot write one: the second name is patched in).
    std::string zip = synth::build_zip({dll, {"dup-1.txt", "1"}, {"dup-2.txt", "2"}});
    for (std::size_t at = zip.find("dup-2.txt"); at != std::string::npos; at = zip.find("dup-2.txt", at))
        zip.replace(at, 9, "dup-1.txt");
    test::write_file(path, zip);
    EXPECT_EQ(read_path(), "badPackage|dup-1.txt");
    EXPECT_EQ(read({{"version.dll", "MZ"}, {"Quennmist.ini", "[Quennmist]"}}), "badPackage|Quennmist.dll");
    test::write_file(path, "not an archive");
    EXPECT_EQ(read_path(), "badPackage|Emberlith");
}

// Size fields at fixed offsets of the local header (22) and the central directory header (24).
void set_declared_size(std::string& zip, const std::string& name, std::uint32_t size) {
    for (const auto& [signature, offset, name_at] : {std::tuple{std::string("PK\x03\x04", 4), 22u, 30u},
                                                     std::tuple{std::string("PK\x01\x02", 4), 24u, 46u}}) {
        for (std::size_t at = zip.find(signature); at != std::string::npos;
             at = zip.find(signature, at + 1)) {
            if (zip.compare(at + name_at, name.size(), name) != 0) continue;
            std::memcpy(zip.data() + at + offset, &size, sizeof size);
        }
    }
}

TEST_F(PackageArchive, BombsAreRefusedBeforeAnythingIsUnpacked) {
    // The whole unpacks to far more than the release's size.
    const std::string zeros(4 << 20, '\0');
    EXPECT_EQ(read({dll, {"Emberlith/zeros.bin", zeros}}, 1000), "badPackage|Emberlith/zeros.bin");
    EXPECT_EQ(read({dll, {"Emberlith/zeros.bin", zeros}}, zeros.size()),
              "Quennmist.dll=5;Emberlith/zeros.bin=" + std::to_string(zeros.size()) + ";");

    // An entry that declares more than any package file may hold is refused from its declaration,
    // before the archive's other checks read on (here: the missing Quennmist.dll).
    {
        std::string zip = synth::build_zip({{"big.bin", "0123456789", true}});
        set_declared_size(zip, "big.bin", std::uint32_t(kMaxPackageEntryBytes + 1));
        test::write_file(path, zip);
        EXPECT_EQ(read_path(std::uint64_t(1) << 40), "badPackage|big.bin");
    }

    // An entry that declares more than any package file can hold, or less than it holds.
    for (const std::uint32_t declared : {std::uint32_t(kMaxPackageEntryBytes + 1), std::uint32_t(3)}) {
        std::string zip = synth::build_zip({dll, {"big.bin", "0123456789", true}});
        set_declared_size(zip, "big.bin", declared);
        test::write_file(path, zip);
        EXPECT_EQ(read_path(std::uint64_t(1) << 40), "badPackage|big.bin") << declared;
    }
}

// An entry's bytes are never read beyond its declared size, however many more it would give.
TEST(ReadDeclared, StopsAtTheDeclaredSize) {
    std::uint64_t given = 0;
    const ChunkReader endless = [&given](char* buffer, std::size_t size) {
        std::memset(buffer, 'z', size);
        given += size;
        return static_cast<std::int64_t>(size);
    };
    const auto r = read_declared(endless, 10, 8 << 20, "endless.bin");
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text_for_ui(r.error()), "badPackage|endless.bin");
    EXPECT_LE(given, 64u << 10) << "read past the declared size";

    // Exactly the declared bytes pass; fewer, or a failed read, do not.
    std::string source = "0123456789";
    const auto reader = [&source](char* buffer, std::size_t size) {
        const std::size_t n = std::min(size, source.size());
        std::memcpy(buffer, source.data(), n);
        source.erase(0, n);
        return static_cast<std::int64_t>(n);
    };
    EXPECT_EQ(read_declared(reader, 10, 8 << 20, "a").value_or("refused"), "0123456789");
    source = "012";
    EXPECT_FALSE(read_declared(reader, 10, 8 << 20, "a"));
    EXPECT_FALSE(read_declared([](char*, std::size_t) { return std::int64_t{-1}; }, 10, 8 << 20, "a"));
}

} // namespace
} // namespace vl
