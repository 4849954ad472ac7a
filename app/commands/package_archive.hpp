#pragma once
// Reading the graphics package's archive: every file entry with its normalised name and bytes,
// after the name rules and the size bounds that keep a hostile archive from writing anything.

#include "core/error.hpp"
#include "core/package.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// No single file of the package comes near this; a larger entry is a decompression bomb.
inline constexpr std::uint64_t kMaxPackageEntryBytes = 256ull << 20;
// The unpacked files may exceed the archive's size by at most this factor.
inline constexpr std::uint64_t kMaxPackageExpansion = 64;

// Whether an archive entry name (already normalised) may be installed: no part ".." and no ":",
// and no executable or script extension unless it is one of the package's own programs and
// libraries or a name of the launcher's own.
bool is_allowed_package_name(std::string_view name);

// Fills the buffer with an entry's next bytes: their count, 0 at the end, negative on a failure.
using ChunkReader = std::function<std::int64_t(char* buffer, std::size_t size)>;

// One entry's bytes, which the archive declared to be `declared` long: refused ("badPackage" and
// the name) as soon as they pass `declared` or `bound`, without reading further, or when they end
// short of `declared`.
Result<std::string> read_declared(const ChunkReader& read, std::uint64_t declared, std::uint64_t bound,
                                  std::string_view name);

// The file entries of the ZIP archive at `path`, in archive order: folder entries skipped, names
// normalised (backslashes to "/", leading "/" removed). Fails with "badPackage" and the entry's
// name for a refused name or an entry over the bounds (its declared or actual size above
// kMaxPackageEntryBytes, or all entries together above kMaxPackageExpansion times the larger of
// `release_size` and the archive's own size); with "badPackage|Quennmist.dll" when that entry is
// missing; with "badPackage|Emberlith" when the archive cannot be read.
Result<std::vector<PackageEntry>> read_package_archive(const std::filesystem::path& path,
                                                       std::uint64_t release_size);

} // namespace vl
