/*
 * Reads a package's ZIP archive into memory in two passes. The first checks the names and declared
 * sizes of the entries; the second unpacks the accepted ones and holds each to its declared size.
 * The first problem ends the reading with an error, so the caller gets the complete list or
 * nothing.
 */
#include "app/commands/package_archive.hpp"

#include "core/patches.hpp"
#include "core/text.hpp"

#include <zip.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <system_error>

namespace vl {
namespace fs = std::filesystem;

namespace {

// Matched whole and by exact letter case: "version.dll" is found here, "Version.DLL" is not.
constexpr std::array<std::string_view, 5> kExemptNames = {"version.dll", "Quennmist.dll",
                                                          "Emberlith/lamp_extract.exe", "Emberlith-Setup.cmd",
                                                          "Emberlith-Uninstall.cmd"};

Error bad_package(std::string_view name) { return coded_error_owned("badPackage", lossy_utf8(name)); }

struct ArchiveCloser {
    // Discarding closes the archive without writing anything back.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The entry is closed on return, before the caller's archive, which must still be open while it is
// read.
Result<std::string> read_entry(zip_t* archive, zip_uint64_t index, std::uint64_t declared,
                               std::uint64_t bound, const std::string& name) {
    std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) return fail(bad_package(name));
    return read_declared(
        [&file](char* buffer, std::size_t size) {
            return static_cast<std::int64_t>(zip_fread(file.get(), buffer, size));
        },
        declared, bound, name);
}

// The first name that an archive libzip refused repeats exactly (libzip does not name the entry),
// else "Emberlith".
std::string repeated_name(const fs::path& path) {
    int error = 0;
    // Opened without the consistency check that read_package_archive asks for, so that an archive
    // refused by that check may still be listed.
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!archive) return "Emberlith";
    std::set<std::string> seen;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (raw && !seen.insert(raw).second) return normalize_rel_path(raw);
    }
    return "Emberlith";
}

} // namespace

Result<std::string> read_declared(const ChunkReader& read, std::uint64_t declared, std::uint64_t bound,
                                  std::string_view name) {
    std::string bytes;
    // The declared size is only a claim, so the reservation is capped: a claim of 4 GiB under a
    // bound of 256 MiB reserves 256 MiB.
    bytes.reserve(static_cast<std::size_t>(std::min(declared, bound)));
    char buffer[65536];
    for (;;) {
        const std::int64_t n = read(buffer, sizeof buffer);
        if (n < 0) return fail(bad_package(name));
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Testing after each chunk limits the overshoot to one buffer of 65536 bytes.
        if (bytes.size() > declared || bytes.size() > bound) return fail(bad_package(name));
    }
    if (bytes.size() != declared) return fail(bad_package(name));
    return bytes;
}

bool is_allowed_package_name(std::string_view name) {
    // On Windows a colon can introduce a drive or an alternate data stream, which would lead away
    // from the plain file named.
    if (name.find(':') != name.npos) return false;
    for (std::size_t start = 0;;) {
        const std::size_t end = name.find('/', start);
        // Whole parts are compared: "a/../b" is refused, while "a..b/c" passes.
        if (name.substr(start, end == name.npos ? name.npos : end - start) == "..") return false;
        if (end == name.npos) break;
        start = end + 1;
    }
    if (!has_forbidden_extension(name)) return true;
    return has_product_prefix(name) ||
           std::find(kExemptNames.begin(), kExemptNames.end(), name) != kExemptNames.end();
}

Result<std::vector<PackageEntry>> read_package_archive(const fs::path& path, std::uint64_t release_size) {
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) return fail(bad_package(repeated_name(path)));
    std::error_code ec;
    const std::uint64_t archive_size = fs::file_size(path, ec);
    // With a release size of 10 MiB and an archive of 12 MiB, the bound is 768 MiB. If the file's
    // size cannot be read, the release size alone counts.
    const std::uint64_t total_bound = std::max(release_size, ec ? 0 : archive_size) * kMaxPackageExpansion;

    // Names and declared sizes first: a refused archive is refused before anything is unpacked.
    struct Planned {
        zip_uint64_t index;
        std::string name;
        std::uint64_t size;
    };
    std::vector<Planned> planned;
    std::set<std::string> folded_names;
    std::uint64_t declared_total = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        // libzip marks which fields it filled in, so the name and size are used only once both are
        // marked valid.
        if (zip_stat_index(archive.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE)) {
            return fail(bad_package("Emberlith"));
        }
        std::string name = normalize_rel_path(st.name);
        if (name.empty() || name.ends_with('/')) continue; // a folder entry
        if (!is_allowed_package_name(name)) return fail(bad_package(name));
        // Two entries for one file of the game (its system ignores letter case, and the names are
        // normalised): which one would land there is left to chance.
        if (!folded_names.insert(ascii_lower(name)).second) return fail(bad_package(name));
        declared_total += st.size;
        // A size so large that it wraps the sum is still caught by the test on the single entry.
        if (st.size > kMaxPackageEntryBytes || declared_total > total_bound) return fail(bad_package(name));
        planned.push_back({index, std::move(name), st.size});
    }
    // Checked before unpacking, and with exact letter case, unlike the duplicate test above.
    if (std::none_of(planned.begin(), planned.end(), [](const Planned& p) { return p.name == kRendererDll; }))
        return fail(bad_package(kRendererDll));

    std::vector<PackageEntry> entries;
    entries.reserve(planned.size());
    for (const auto& p : planned) {
        // The total needs no second count: each entry must unpack to exactly its declared size,
        // and the sum of those was bounded above.
        auto bytes = read_entry(archive.get(), p.index, p.size, kMaxPackageEntryBytes, p.name);
        if (!bytes) return fail(std::move(bytes.error()));
        entries.push_back({p.name, std::move(*bytes)});
    }
    return entries;
}

} // namespace vl
