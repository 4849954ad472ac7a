#pragma once
// Semantic versions of the launcher: MAJOR.MINOR.PATCH with an optional pre-release and build
// metadata, ordered as semantic versioning orders them.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre; // dot-separated pre-release identifiers; empty for a release
};

// "1.2.3", "1.2.3-beta.1", "1.2.3+build" (build metadata is ignored), with an optional leading "v".
// Numbers have no leading zeros; none for anything else.
std::optional<SemVer> parse_semver(std::string_view text);

// Numbers compare as numbers, major first; a pre-release ranks below its release; pre-release
// identifiers compare numerically when both are numbers, a number below a word, words by bytes,
// and a shorter list below a longer one that starts with it.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

} // namespace vl
