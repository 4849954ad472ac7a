#include "tests/support/package_builder.hpp"

#include "tests/support/pe_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <zip.h>

#include <stdexcept>

namespace vl::test {

std::string build_zip(const std::vector<ZipEntry>& entries) {
    TempDir dir;
    const std::filesystem::path path = dir / "archive.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open failed");
    for (const auto& e : entries) {
        if (e.name.ends_with('/')) {
            if (zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
                throw std::runtime_error("zip_dir_add");
            continue;
        }
        // libzip reads the buffer when the archive is closed; the entries outlive that.
        zip_source_t* source = zip_source_buffer(archive, e.contents.data(), e.contents.size(), 0);
        const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw std::runtime_error("zip_file_add failed");
        }
        if (e.stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
    return read_file(path);
}

std::vector<ZipEntry> package_entries(const PeVersion& version) {
    const std::string fixtures =
        std::string(VL_SOURCE_DIR) + "/tests/app/commands/fixtures/emberlith_settings/";
    PeSpec dll;
    dll.product_version = version;
    return {
        {"version.dll", build_pe(dll)},
        {"Quennmist.dll", build_pe(dll)},
        {"Emberlith/", ""},
        {"Emberlith/defaults/Quennmist.ini", "[Quennmist]\r\nQuality=3\r\n"},
        {"Emberlith/defaults/Quennmist-regions.ini", "[Regions]\r\n"},
        {"Quennmist.ini", "[Quennmist]\r\nQuality=3\r\n"},
        {"Quennmist-regions.ini", "[Regions]\r\n"},
        {"Emberlith/settings/presets.json", read_file(fixtures + "presets.json")},
        {"Emberlith/settings/schema.json", read_file(fixtures + "schema.json")},
        {"Emberlith/lamp_extract.exe", build_pe()},
    };
}

} // namespace vl::test
