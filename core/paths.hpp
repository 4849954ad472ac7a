#pragma once
// Path helpers: the launcher's own folders inside the game folder, the check that keeps a name
// from outside input a plain file name, and the component model of paths.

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

} // namespace vl
