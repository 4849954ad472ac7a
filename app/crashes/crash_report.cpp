/*
 * Turns one crash candidate and the facts about the installation into the JSON object that is
 * uploaded. The dump is sized first, read only if it fits the limit, then encoded into a text
 * field. Every key is always present, with null for what is unknown.
 */
#include "app/crashes/crash_report.hpp"

#include <openssl/evp.h>

#include "app/crashes/crash_text.hpp"

namespace vl {

// Four input bytes give 4 * ((4 + 2) / 3) = 8 characters. Each call also writes a NUL after its
// output, which the next piece overwrites; the last one lands on the string's own terminator.
std::string base64_encode(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    // EVP_EncodeBlock takes an int length: encode in pieces that are a multiple of 3 bytes.
    constexpr size_t kPiece = 3 * (1 << 20);
    size_t written = 0;
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
        const size_t n = std::min(kPiece, bytes.size() - at);
        written += static_cast<size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                            reinterpret_cast<const unsigned char*>(bytes.data() + at), static_cast<int>(n)));
    }
    out.resize(written);
    return out;
}

std::optional<std::string> read_crash_dump(const std::filesystem::path& dump) {
    // Asking for one byte over the limit tells a dump of exactly 5,000,000 bytes, which is kept,
    // from a longer one.
    auto bytes = read_crash_file(dump, kCrashDumpLimit + 1);
    if (!bytes || bytes->size() > kCrashDumpLimit) return std::nullopt;
    return std::move(*bytes);
}

nlohmann::json crash_report_body(const CrashCandidate& crash, std::string redacted_report,
                                 const CrashReportFacts& facts) {
    nlohmann::json dump = nullptr, dump_size = nullptr;
    if (crash.dump) {
        if (const auto size = crash_file_size(*crash.dump)) {
            dump_size = *size;
            // A dump of 6,000,000 bytes still reports its size, but its content stays null and is
            // not read.
            if (*size <= kCrashDumpLimit) {
                if (auto bytes = read_crash_dump(*crash.dump)) dump = base64_encode(*bytes);
            }
        }
    }
    const auto optional = [](const auto& value) -> nlohmann::json {
        // This tests presence, not the value, so a known false is sent as false and not as null.
        if (value) return *value;
        return nullptr;
    };
    nlohmann::json body;
    body["accountName"] = optional(facts.account_name);
    body["dump"] = std::move(dump);
    body["dumpSize"] = std::move(dump_size);
    body["emberlithVersion"] = optional(facts.emberlith_version);
    body["fileName"] = crash.id;
    body["installId"] = facts.install_id;
    body["language"] = facts.language;
    body["largeAddressAware"] = optional(facts.large_address_aware);
    body["launcherVersion"] = facts.launcher_version;
    body["platform"] = "linux";
    body["realm"] = optional(facts.realm);
    body["report"] = std::move(redacted_report);
    return body;
}

} // namespace vl
