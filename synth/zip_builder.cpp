/*
 * Builds ZIP archives in a growing memory buffer and lists the files of a sample release for them.
 * An archive is written only when it is closed, so the bytes are read back from the buffer after
 * that. A libzip failure ends in std::runtime_error.
 */
#include "synth/zip_builder.hpp"

#include "synth/pe_builder.hpp"

#include <zip.h>

#include <stdexcept>

namespace vl::synth {
namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("zip: ") + what);
}

} // namespace

std::string build_zip(const std::vector<ZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    check(buffer != nullptr, "buffer");
    // The buffer must outlive the archive, whose closing writes into it.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // A failed open has not taken over the buffer's reference, so it is given back here.
    if (!archive) zip_source_free(buffer);
    check(archive != nullptr, "open");
    for (const auto& e : entries) {
        if (e.name.ends_with('/')) {
            check(zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8) >= 0, "folder entry");
            continue;
        }
        // libzip reads the contents when the archive is closed; the entries outlive that.
        zip_source_t* source = zip_source_buffer(archive, e.contents.data(), e.contents.size(), 0);
        // On success the archive owns the source; on failure it is still ours to free. A name used
        // twice fails here, as no overwrite flag is given.
        const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) zip_source_free(source);
        check(index >= 0, "file entry");
        if (e.stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    const bool closed = zip_close(archive) == 0;
    // A failed zip_close leaves the archive open, so it has to be discarded.
    if (!closed) zip_discard(archive);
    std::string bytes;
    if (closed && zip_source_open(buffer) == 0) {
        // The position at the end gives the size; reading then starts again from 0. A short read
        // empties the result, which the last check turns into an exception.
        zip_source_seek(buffer, 0, SEEK_END);
        bytes.resize(static_cast<std::size_t>(zip_source_tell(buffer)));
        zip_source_seek(buffer, 0, SEEK_SET);
        const zip_int64_t n = zip_source_read(buffer, bytes.data(), bytes.size());
        zip_source_close(buffer);
        if (n != static_cast<zip_int64_t>(bytes.size())) bytes.clear();
    }
    zip_source_free(buffer);
    check(closed && !bytes.empty(), "close");
    return bytes;
}

std::vector<ZipEntry> package_files(const PeVersion& version) {
    // Only the product version follows the argument; the file version keeps the default of PeSpec,
    // as both versions of the extractor do.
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
        {"Emberlith/lamp_extract.exe", build_pe()},
    };
}

} // namespace vl::synth
