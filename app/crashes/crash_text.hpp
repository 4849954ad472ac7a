#pragma once
// The parts of the crash-report task that only look at text: whether a report concerns the service,
// the redaction of user names, and the record of handled crashes (`crashes.json`).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

inline constexpr std::size_t kCrashReportLimit = 1'400'000;
inline constexpr std::uintmax_t kCrashDumpLimit = 5'000'000;

// The first line that decides says yes: a "SET realmList " line (ASCII case ignored) naming
// `service_host`, or a "Realm:" line naming one of `realm_names` (ASCII case ignored).
bool crash_is_for_service(std::string_view report, std::string_view service_host,
                          const std::vector<std::string>& realm_names);

// The report with the values of "User:" and "Computer:" lines masked and the user name in every
// home-folder path (\Users\, /Users/, /home/, \home\, any case) replaced by "***".
std::string redact_report(std::string_view report);

// Crash id to the report number the service gave it, or 0 for a crash not sent (not the service's).
using CrashIds = std::map<std::string, std::uint64_t>;

// A missing, unreadable or malformed file gives an empty map.
CrashIds load_crash_ids(const std::filesystem::path& path);
// Compact JSON, keys in byte order, replacing the file whole; failures ignored.
void save_crash_ids(const std::filesystem::path& path, const CrashIds& ids);

} // namespace vl
