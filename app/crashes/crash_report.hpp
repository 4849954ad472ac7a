#pragma once
// The upload body of one crash report.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/crash_files.hpp"

namespace vl {

// What the body says about the installation; the same for every crash of one run.
struct CrashReportFacts {
    std::optional<std::string> account_name; // signed-in name, else the last account name
    std::string install_id;
    std::string language; // empty when the player chose none
    std::optional<std::string> emberlith_version;
    std::optional<bool> large_address_aware;
    std::string launcher_version;
    std::optional<std::string> realm; // the chosen realm's name, when the feed has it
};

// The body, keys in byte order; the dump goes in base64 when it is a regular file of at most
// 5,000,000 bytes that can be read, and its size whenever that can be read.
nlohmann::json crash_report_body(const CrashCandidate& crash, std::string redacted_report,
                                 const CrashReportFacts& facts);

// A dump's bytes, read capped and from a regular file only; none when it cannot be read or holds
// more than 5,000,000 bytes: a dump that grew after it was sized is not sent cut short.
std::optional<std::string> read_crash_dump(const std::filesystem::path& dump);

// Standard base64 with padding.
std::string base64_encode(std::string_view bytes);

} // namespace vl
