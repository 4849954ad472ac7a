/*
 * Answers three page commands from the game folder's spots file and screenshots, and keeps a small
 * JSON history of what was sent. Listing joins each spot with its screenshot and its history
 * entry. Sending looks the spot up again on disk, gathers preferences, realm, version and optional
 * attachments into one record, posts it, and writes the history only once the service has returned
 * an id. Listing and sending meet in `spot_key`: both must build the key the same way, or a sent
 * report no longer shows beside its spot.
 */
#include "app/commands/spots.hpp"

#include <algorithm>
#include <mutex>

#include "app/commands/status.hpp"
#include "app/crashes/crash_report.hpp"
#include "app/net/endpoints.hpp"
#include "app/net/fetch.hpp"
#include "app/state/app_state.hpp"
#include "core/file_io.hpp"
#include "core/package.hpp"
#include "core/paths.hpp"
#include "core/spots.hpp"
#include "core/text.hpp"

namespace vl {
namespace fs = std::filesystem;

namespace {

// Serializes the read-change-write of reports.json between concurrent reports.
std::mutex& reports_file_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::uint64_t unix_seconds_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 gives a negative count, which the unsigned cast would turn into a
    // huge time: -1 second would become 18446744073709551615.
    if (since.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

ojson history_json(const ReportHistory& history) {
    ojson out = ojson::object();
    for (const auto& [key, report] : history) out[key] = to_json(report);
    return out;
}

ojson spot_entry(const ScreenshotIndex& screenshots, const Spot& spot, const ReportHistory& history) {
    ojson entry;
    entry["number"] = spot.number;
    entry["saved"] = spot.saved;
    entry["map"] = spot.map;
    entry["gameTime"] = spot.gameTime;
    entry["weather"] = spot.weather;
    entry["indoors"] = spot.indoors;
    entry["settingsFile"] = optional_json(spot.settings);
    entry["text"] = spot.text;
    const auto shot = screenshots.find(spot.saved);
    // File names are bytes; JSON text must be UTF-8.
    entry["screenshot"] = shot ? ojson(lossy_utf8(shot->filename().native())) : ojson(nullptr);
    // A lookup with `find`, as the history is const and a spot without a report must not gain an
    // entry; it answers null instead.
    const auto sent = history.find(spot_key(spot.number, spot.saved));
    entry["sent"] = sent != history.end() ? to_json(sent->second) : ojson(nullptr);
    return entry;
}

} // namespace

Result<void> read_json(const JsonIn& in, SentReport& out) {
    RecordReader r(in, "SentReport");
    r.required("id", out.id).required("sentAt", out.sentAt);
    return r.finish();
}

ojson to_json(const SentReport& report) {
    ojson out;
    out["id"] = report.id;
    out["sentAt"] = report.sentAt;
    return out;
}

// The bar keeps keys distinct: 12 with "3" gives "12|3" and 1 with "23" gives "1|23", where plain
// joining would give "123" for both. The number holds digits only, so the first bar is the
// separator even if the saved text contains another.
std::string spot_key(std::uint32_t number, std::string_view saved) {
    return std::to_string(number) + "|" + std::string(saved);
}

fs::path reports_path(const fs::path& prefs_path) { return prefs_path.parent_path() / "reports.json"; }

ReportHistory report_history(const fs::path& prefs_path) {
    const auto text = read_whole_file(reports_path(prefs_path));
    if (!text) return {};
    auto history = read_record_text<ReportHistory>(*text);
    return history ? std::move(*history) : ReportHistory{};
}

void record_sent_report(const fs::path& prefs_path, const std::string& key, SentReport report) {
    std::lock_guard lock(reports_file_mutex());
    // `report_history` takes no lock itself, so it can be called while the mutex is held. Locking
    // inside it as well would deadlock here.
    ReportHistory history = report_history(prefs_path);
    history[key] = report;
    // Compact output. The `replace` handler matters because the key carries text from the spots
    // file: the default strict handler throws on bytes that are not UTF-8.
    const std::string text = history_json(history).dump(-1, ' ', false, ojson::error_handler_t::replace);
    (void)replace_file(reports_path(prefs_path), text, 0600);
}

nlohmann::json spot_report_body(const SpotReport& report) {
    // An absent value becomes an explicit null, so the key stays in the body.
    const auto optional = [](const std::optional<std::string>& value) -> nlohmann::json {
        if (value) return *value;
        return nullptr;
    };
    // `nlohmann::json` sorts its keys, unlike the insertion-ordered `ojson` used for the page's
    // answers, so the order of these assignments does not affect the body.
    nlohmann::json body;
    body["accountName"] = optional(report.accountName);
    body["emberlithVersion"] = optional(report.emberlithVersion);
    body["installId"] = report.installId;
    body["language"] = report.language;
    body["launcherVersion"] = report.launcherVersion;
    body["message"] = report.message;
    body["realm"] = report.realm;
    body["screenshot"] = optional(report.screenshot);
    body["settings"] = optional(report.settings);
    body["spot"] = {{"number", report.number}, {"saved", report.saved}, {"text", report.text}};
    return body;
}

std::optional<std::string> spot_settings_text(const fs::path& game, std::string_view name) {
    if (name.find("..") != name.npos || name.starts_with('/') || name.find('\0') != name.npos)
        return std::nullopt;
    // Links inside the game folder may point anywhere: only a file that still lies inside once
    // every link is resolved is read.
    std::error_code ec;
    // The root is resolved too: if the game folder is itself reached through a link, the resolved
    // file would otherwise never start with it.
    const fs::path root = fs::canonical(game, ec);
    if (ec) return std::nullopt;
    const fs::path file = fs::canonical(game / fs::path(std::string(name)), ec);
    if (ec) return std::nullopt;
    // Compares whole path components, not characters. For root /games/a, the file /games/ab/x
    // stops at "a" against "ab" and is refused, though its text starts with the root's. The file
    // must also go on past the root, so a name such as "." that resolves to the folder itself is
    // refused.
    const auto [in_root, in_file] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (in_root != root.end() || in_file == file.end()) return std::nullopt;
    auto text = read_regular_file(file, kReportSettingsLimit);
    // Valid UTF-8 passes through `lossy_utf8` unchanged, so a difference means bad bytes. Such a
    // file is refused whole, not sent altered.
    if (!text || lossy_utf8(*text) != *text) return std::nullopt;
    return std::move(*text);
}

ojson spot_entries(const fs::path& game, const ReportHistory& history) {
    // One listing of the screenshots serves every spot: the folder may hold thousands.
    const ScreenshotIndex screenshots(game);
    // Starts as an array so that a folder without spots answers [] and not null.
    ojson list = ojson::array();
    for (const Spot& spot : read_spots(game)) list.push_back(spot_entry(screenshots, spot, history));
    return list;
}

void spots_command(AppContext& ctx, const Args&, const Reply& reply) {
    const auto game = game_dir(ctx.state);
    if (!game) return reply.fail_text("noGame|");
    const fs::path dir(*game);
    const ReportHistory history = report_history(ctx.state.prefs_path());
    reply.ok(spot_entries(dir, history));
}

void spot_screenshot_command(AppContext& ctx, const Args& args, const Reply& reply) {
    const auto game = game_dir(ctx.state);
    if (!game) return reply.fail_text("noGame|");
    const auto shot = find_spot_screenshot(fs::path(*game), args.text(0));
    // A spot without a screenshot is an ordinary answer, null; only a screenshot that was found
    // but cannot be read is a failure.
    if (!shot) return reply.ok_null();
    // Regular files only and bounded: this runs on the page's thread, which a FIFO or an endless
    // file named like a screenshot must never hold.
    const auto bytes = read_regular_file(*shot, kScreenshotViewLimit);
    if (!bytes) return reply.fail_text("other|" + bytes.error().message_text());
    const std::string extension = shot->extension().native();
    // Letter case is ignored, so ".PNG" counts as png; whatever else the lookup returns is
    // labelled jpeg.
    const std::string_view type = iequals_ascii(extension, ".png") ? "png" : "jpeg";
    reply.ok(ojson("data:image/" + std::string(type) + ";base64," + base64_encode(*bytes)));
}

// Arguments in order: spot number, saved time, message, and whether to attach the screenshot.
// Missing attachments do not stop the report, but an unknown spot or a failed upload does, and
// then nothing is recorded.
void send_report_command(AppContext& ctx, const Args& args, const Reply& reply) {
    const std::uint32_t number = args.u32(0);
    const std::string& saved = args.text(1);
    const auto game = game_dir(ctx.state);
    if (!game) return reply.fail_text("noGame|");
    const fs::path dir(*game);

    // The page only names the spot; its text and settings file name are taken from the spots file
    // as it is now. Number and saved time must both match, so a stale page cannot send a different
    // spot that has the same number.
    const auto spots = read_spots(dir);
    const auto spot =
        std::ranges::find_if(spots, [&](const Spot& s) { return s.number == number && s.saved == saved; });
    if (spot == spots.end()) return reply.fail_text("other|");

    const Prefs prefs = prefs_snapshot(ctx.state);
    SpotReport report;
    if (args.flag(3)) {
        // A missing, unreadable or too large screenshot is left out; the report still goes.
        if (const auto shot = find_spot_screenshot(dir, saved))
            if (const auto bytes = read_regular_file(*shot, kReportScreenshotLimit))
                report.screenshot = base64_encode(*bytes);
    }
    // The name is copied out while the service data is locked, and the lock is released before the
    // upload, which may take up to a minute. An unknown realm id falls back to the feed's first
    // realm; a feed without realms gives an empty name.
    report.realm = ctx.state.with_remote([&](const RemoteState& remote) {
        const auto realm = select_realm(remote.feed.realms, prefs.realm);
        return realm ? realm->name : std::string();
    });
    if (spot->settings) report.settings = spot_settings_text(dir, *spot->settings);
    report.accountName = prefs.accountName;
    if (const auto version = installed_version(dir)) report.emberlithVersion = fmt_version(*version);
    report.installId = prefs.installId;
    report.language = prefs.language.value_or("");
    report.launcherVersion = std::string(kLauncherVersion);
    report.message = std::string(trim_unicode(args.text(2)));
    report.number = spot->number;
    report.saved = spot->saved;
    report.text = spot->text;

    const auto id = post_with_timeout(ctx.state.settings(), kReportUploadTimeout,
                                      reports_url(ctx.state.settings()), spot_report_body(report));
    if (!id) return reply.fail(id.error());
    // Comes after the upload because the entry needs the service's id. The service already has the
    // report by now, so a history that cannot be written does not turn the answer into a failure.
    record_sent_report(ctx.state.prefs_path(), spot_key(number, saved), SentReport{*id, unix_seconds_now()});
    append_log(ctx.state, "report " + std::to_string(*id) + " sent (spot " + std::to_string(number) + ")");
    reply.ok(ojson(*id));
}

} // namespace vl
