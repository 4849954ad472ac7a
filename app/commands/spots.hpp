#pragma once
// Commands `spots`, `spot_screenshot` and `send_report`: the places the player marked with the
// renderer, the screenshot taken at each, the report about one sent to the service, and the
// history of sent reports in reports.json beside prefs.json.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/context.hpp"
#include "app/commands/dispatch.hpp"
#include "core/json_read.hpp"

namespace vl {

// One sent report: the number the service gave it and when it was sent (Unix seconds).
struct SentReport {
    std::uint64_t id = 0;
    std::uint64_t sentAt = 0;
    bool operator==(const SentReport&) const = default;
};

// An object with `id` and `sentAt` (other keys ignored) or an array of the two numbers.
Result<void> read_json(const JsonIn& in, SentReport& out);
ojson to_json(const SentReport& report);

// Spot key to the last report sent for that spot.
using ReportHistory = std::map<std::string, SentReport>;

// The number in decimal, "|" and the saved time text as the spots file gives it.
std::string spot_key(std::uint32_t number, std::string_view saved);
// reports.json, beside prefs.json.
std::filesystem::path reports_path(const std::filesystem::path& prefs_path);
// The history; empty when the file is missing, unreadable or invalid anywhere.
ReportHistory report_history(const std::filesystem::path& prefs_path);
// Sets the entry of `key` in reports.json to `report`, replacing the file whole (temporary file
// and rename). Reports of one process are recorded one at a time, so two never lose each other's
// entry. A failed write is ignored.
void record_sent_report(const std::filesystem::path& prefs_path, const std::string& key, SentReport report);

// What the upload of one report carries.
struct SpotReport {
    std::optional<std::string> accountName;
    std::optional<std::string> emberlithVersion;
    std::string installId;
    std::string language;
    std::string launcherVersion;
    std::string message; // white space at both ends removed
    std::string realm;
    std::optional<std::string> screenshot; // base64
    std::optional<std::string> settings;
    std::uint32_t number = 0;
    std::string saved;
    std::string text;
};

// The upload body: every key present, keys in ascending byte order.
nlohmann::json spot_report_body(const SpotReport& report);

// The text of a spot's settings file: none when the name holds ".." or starts with "/", when the
// file does not lie inside the game folder, is no regular file, is too large or is not UTF-8.
std::optional<std::string> spot_settings_text(const std::filesystem::path& game, std::string_view name);

// The upload's time-out.
inline constexpr std::chrono::seconds kReportUploadTimeout{60};
// The largest screenshot a report carries, before base64.
inline constexpr std::uintmax_t kReportScreenshotLimit = 3'000'000;
// The largest screenshot `spot_screenshot` reads onto the page's thread.
inline constexpr std::uintmax_t kScreenshotViewLimit = 64u << 20;
// The largest settings file a report carries.
inline constexpr std::uintmax_t kReportSettingsLimit = 1u << 20;

// The `spots` answer for a game folder: its spots newest first, each with its screenshot's name and
// its sent report. The screenshots folder is listed once for all of them.
ojson spot_entries(const std::filesystem::path& game, const ReportHistory& history);

void spots_command(AppContext& ctx, const Args& args, const Reply& reply);
void spot_screenshot_command(AppContext& ctx, const Args& args, const Reply& reply);
void send_report_command(AppContext& ctx, const Args& args, const Reply& reply);

} // namespace vl
