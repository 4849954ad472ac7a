#pragma once
// A copy of the launcher installed from the Debian package belongs to the system's package
// manager: the self-update leaves its files alone. The package marks such a copy with a file that
// only it installs, beside the program's prefix.

#include <filesystem>
#include <string_view>

namespace vl {

// The mark, relative to the prefix whose bin/ holds the program.
inline constexpr std::string_view kPackageMark = "share/veskaroth-launcher/packaged";

// What the self-update answers for such a copy, after "other|".
inline constexpr std::string_view kPackageManagedMessage =
    "this launcher was installed from a package: the system's package manager updates it";

// Whether `executable` (the running program, <prefix>/bin/<name>) is a copy installed from the package.
bool package_managed(const std::filesystem::path& executable);

} // namespace vl
