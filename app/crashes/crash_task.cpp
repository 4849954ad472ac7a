#include "app/crashes/crash_task.hpp"

#include <algorithm>
#include <set>

#include "app/commands/events.hpp"
#include "app/crashes/crash_report.hpp"
#include "app/crashes/crash_text.hpp"
#include "app/login/api.hpp"
#include "app/net/endpoints.hpp"
#include "app/net/fetch.hpp"
#include "app/runtime/runtime.hpp"
#include "app/state/app_state.hpp"
#include "core/crash_files.hpp"
#include "core/file_io.hpp"
#include "core/package.hpp"
#include "core/pe.hpp"
#include "core/text.hpp"

namespace vl {
namespace {

// Whether Wow.exe carries the large-address-aware flag; none when it cannot be read or is no
// 32-bit executable. Only a regular file is read (a link to one is followed), so a FIFO in its
// place cannot hold the task, and with it the scan flag, for ever.
std::optional<bool> large_address_aware(const std::filesystem::path& game) {
    const auto head = read_file_head(game / "Wow.exe", 4096);
    if (!head) return std::nullopt;
    const auto characteristics = pe_characteristics(*head);
    if (!characteristics) return std::nullopt;
    return (characteristics->value & kLargeAddressAware) != 0;
}

struct Realms {
    std::vector<std::string> names;
    std::optional<std::string> chosen;
};

Realms feed_realms(AppState& state, std::string_view chosen_id) {
    return state.with_remote([&](const RemoteState& remote) {
        Realms realms;
        for (const RealmDef& realm : remote.feed.realms) {
            realms.names.push_back(realm.name);
            if (!realms.chosen && realm.id == chosen_id) realms.chosen = realm.name;
        }
        return realms;
    });
}

// Clears the scan flag on every way out of a run that took it.
struct ScanFlag {
    std::atomic<bool>& flag;
    ~ScanFlag() { flag.store(false); }
};

} // namespace

void run_crash_reports(AppState& state, EventSink& events, std::string_view launcher_version,
                       std::chrono::system_clock::time_point now) {
    if (state.crash_scan_active.exchange(true)) return; // another run is under way: its flag
    const ScanFlag release{state.crash_scan_active};

    const Prefs prefs = prefs_snapshot(state);
    const std::optional<std::string> game_text = game_dir(state);
    if (!game_text || !prefs.sendCrashes) return;
    const std::filesystem::path game(*game_text);

    const std::filesystem::path ids_path = state.data_file("crashes.json");
    CrashIds ids = load_crash_ids(ids_path);

    std::vector<CrashCandidate> candidates = recent_crash_files(game / "Errors", now);
    std::ranges::sort(candidates, [](const CrashCandidate& a, const CrashCandidate& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.id < b.id;
    });

    std::set<std::string> current;
    for (const auto& c : candidates) current.insert(c.id);
    std::erase_if(ids, [&](const auto& entry) { return !current.contains(entry.first); });
    save_crash_ids(ids_path, ids);

    const Realms realms = feed_realms(state, prefs.realm);
    std::erase_if(candidates, [&](const CrashCandidate& c) { return ids.contains(c.id); });
    const std::string host = service_host_name();

    for (const CrashCandidate& crash : candidates) {
        // Regular files only and capped, so a link or a FIFO in Errors is neither followed nor waited on.
        auto bytes = read_crash_file(crash.path, kCrashReportLimit);
        if (!bytes) continue; // tried again by a later run
        const std::string report = lossy_utf8(*bytes);

        if (!crash_is_for_service(report, host, realms.names)) {
            ids[crash.id] = 0;
            save_crash_ids(ids_path, ids);
            continue;
        }

        CrashReportFacts facts;
        facts.account_name = prefs.signedInAs ? prefs.signedInAs : prefs.accountName;
        facts.install_id = prefs.installId;
        facts.language = prefs.language.value_or("");
        if (const auto version = installed_version(game)) facts.emberlith_version = fmt_version(*version);
        facts.large_address_aware = large_address_aware(game);
        facts.launcher_version = std::string(launcher_version);
        facts.realm = realms.chosen;

        const nlohmann::json body = crash_report_body(crash, redact_report(report), facts);
        auto number = post_with_timeout(kCrashUploadTimeout, crashes_url(), body);
        if (!number) {
            append_log(state, "crash report " + crash.id + " not sent: " + number.error().message_text());
            break; // the rest waits for a later run
        }
        append_log(state, "crash report " + std::to_string(*number) + " sent (" + crash.id + ")");
        ids[crash.id] = *number;
        save_crash_ids(ids_path, ids);
        emit_crash_sent(events, *number);
    }
}

void send_crash_reports(Runtime& runtime, std::shared_ptr<AppState> state, EventSink& events,
                        std::string launcher_version, std::chrono::seconds delay) {
    runtime.after(delay, [&runtime, state = std::move(state), &events,
                          version = std::move(launcher_version)]() mutable {
        runtime.spawn_blocking([state = std::move(state), &events, version = std::move(version)] {
            run_crash_reports(*state, events, version);
        });
    });
}

} // namespace vl
