#pragma once
// The game's crash reports in its `Errors` folder: which entries are recent reports, a reader
// that never leaves the folder's own regular files, and the masking of labelled report lines.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace vl {

// Reports older than this (strictly) are no longer candidates.
inline constexpr std::chrono::seconds kCrashAgeLimit{604800};

struct CrashCandidate {
    std::chrono::system_clock::time_point modified; // the report's modification time
    std::string id;                                 // file name without its ".txt" ending
    std::filesystem::path path;                     // the report file
    std::optional<std::filesystem::path> dump;      // the ".dmp" beside it, when a regular file
};

// The entry as a recent crash report, or none. Only regular files count, and links are not followed,
// so a link or a FIFO named like a report is never read or sent.
std::optional<CrashCandidate> crash_candidate(std::chrono::system_clock::time_point now,
                                              const std::filesystem::directory_entry& entry);

// Every candidate of `folder` in listing order; nothing when it cannot be listed.
std::vector<CrashCandidate> recent_crash_files(const std::filesystem::path& folder,
                                               std::chrono::system_clock::time_point now);

// At most `max_bytes` of a crash file, opened without following a link and without blocking; anything
// but a regular file is refused.
Result<std::string> read_crash_file(const std::filesystem::path& path, std::size_t max_bytes);

// The size of a regular file at `path` (a link is not followed), or none.
std::optional<std::uintmax_t> crash_file_size(const std::filesystem::path& path);

// The line with its value after `label` (and the blanks after it) replaced by "***", keeping its line
// end; none when the line does not begin with `label` (exact bytes).
std::optional<std::string> mask_line_value(std::string_view line, std::string_view label);

} // namespace vl
