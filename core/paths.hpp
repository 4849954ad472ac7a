#pragma once
// Path helpers: the launcher's own folders inside the game folder, the check that keeps a name
// from outside input a plain file name, the component model of paths, and atomic file writes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace vl {

// The launcher's own folder inside the game folder.
inline constexpr std::string_view kLauncherDirName = "Veskaroth";

// <game>/Veskaroth: the launcher's records in the game folder.
std::filesystem::path launcher_dir(const std::filesystem::path& game);
// <game>/Veskaroth/patches: patches set aside, under their file names.
std::filesystem::path patches_dir(const std::filesystem::path& game);
// <game>/Veskaroth/patches/files: managed files set aside, under their relative paths.
std::filesystem::path aside_files_dir(const std::filesystem::path& game);
// <game>/Veskaroth/download: downloads in progress and their part files.
std::filesystem::path download_dir(const std::filesystem::path& game);

// Whether a name from outside input (a patch name from the feed) may become one file name in a
// folder: not empty, not "." or "..", and no "/", "\" or NUL (POSIX calls would cut at a NUL).
bool is_plain_file_name(std::string_view name);

// One component of a path, as the path rules give them: a leading root, "." only at the start,
// "..", and named components; repeated separators, inner "." and a trailing "/" give nothing.
struct PathComponent {
    enum class Kind { Root, CurDir, ParentDir, Normal };
    Kind kind;
    std::string text; // the component's bytes ("/" for the root)
};

// The components of a '/'-separated path in order ('a//./b/' gives a, b).
std::vector<PathComponent> path_components(std::string_view path);
// The path rebuilt from its components, keeping at most `count` named ones (root, "." and ".."
// are kept as they come; ".." is not resolved): '/a/b/c' with 2 gives '/a/b'.
std::filesystem::path normalize_path(const std::filesystem::path& path, size_t count);
// A named component's text with invalid UTF-8 replaced by U+FFFD; none for root, "." and "..".
std::optional<std::string> component_name(const PathComponent& component);
// Whether `list` holds a text equal to `name`, byte for byte.
bool contains_name(const std::vector<std::string>& list, std::string_view name);

// The whole file's bytes; the error is the operating system's (a folder gives "Is a directory").
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Whether a file that is not a regular file may be followed to one by its last component.
enum class FinalLink { Follow, Refuse };

// The whole bytes of a regular file, opened without blocking and checked with fstat, so a FIFO or
// a device in its place is refused ("not a regular file") instead of waited on. A file larger
// than `max_bytes` fails with "File too large" before anything is read (also when it grew past
// the limit while being read).
Result<std::string> read_regular_file(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                      FinalLink links = FinalLink::Refuse);

// Creates or truncates `path` and writes `bytes` (no folder is created); the error is the
// operating system's. For files of the game folder, which are written whole in place.
Result<void> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` to a temporary file beside `path` and renames it over `path`, so readers see the
// old file or the new one, never half of one. The folder must exist. The error is the
// operating system's, unchanged.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

} // namespace vl
