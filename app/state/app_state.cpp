#include "app/state/app_state.hpp"

#include "app/platform/folders.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "core/sha256.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace vl {
namespace {

// 32 lowercase hex digits from the time, the process and where the record lives in memory.
std::string new_install_id(const Prefs& prefs) {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&prefs));
    const std::string seed =
        std::to_string(secs.count()) + std::to_string(nanos.count()) + std::to_string(::getpid()) + address;
    return sha256_hex(seed).substr(0, 32); // the first 16 bytes of the digest
}

} // namespace

Result<std::shared_ptr<AppState>> AppState::load(const StateFolders& folders, const Settings& settings) {
    if (!folders.data) return fail(folders.data.error());
    const std::filesystem::path data = *folders.data;
    const std::filesystem::path logs = folders.logs ? *folders.logs : data;
    std::error_code ec;
    std::filesystem::create_directories(logs, ec); // a log folder that cannot be made is not fatal

    std::shared_ptr<AppState> state(new AppState());
    state->prefs_path_ = data / "prefs.json";
    Prefs prefs;
    if (auto text = read_whole_file(state->prefs_path_)) {
        if (auto read = read_prefs(*text)) prefs = std::move(*read);
    }
    if (prefs.installId.size() != 32) {
        prefs.installId = new_install_id(prefs);
        (void)write_prefs(prefs, state->prefs_path_); // on failure the id lives in memory only
    }
    auto feed = default_feed(settings.service_origin, settings.logon_host);
    if (!feed) return fail(std::move(feed.error()).context("launcher.json"));

    state->settings_ = settings;
    state->log_path_ = logs / "launcher.log";
    state->prefs_ = std::move(prefs);
    state->remote_.feed = std::move(*feed);
    return state;
}

Result<std::shared_ptr<AppState>> AppState::load(const Settings& settings) {
    return load(StateFolders{data_folder(settings.identifier), log_folder(settings.identifier)}, settings);
}

RemoteState AppState::remote() const {
    std::lock_guard lock(remote_mutex_);
    return remote_;
}

void AppState::set_remote(RemoteState remote) {
    std::lock_guard lock(remote_mutex_);
    remote_ = std::move(remote);
}

std::optional<std::chrono::steady_clock::time_point> AppState::launched_at() const {
    std::lock_guard lock(launched_mutex_);
    return launched_at_;
}

void AppState::set_launched_at(std::chrono::steady_clock::time_point at) {
    std::lock_guard lock(launched_mutex_);
    launched_at_ = at;
}

Prefs prefs_snapshot(const AppState& state) {
    std::lock_guard lock(state.prefs_mutex_);
    return state.prefs_;
}

std::optional<std::string> game_dir(const AppState& state) {
    std::lock_guard lock(state.prefs_mutex_);
    return state.prefs_.gameDir;
}

Result<void> store_prefs(const PrefsWriter& writer, Prefs prefs) {
    AppState& state = writer.state();
    // The file first: memory never holds preferences that were not saved.
    if (auto r = write_prefs(prefs, state.prefs_path_); !r)
        return fail(std::move(r.error()).context("cannot write " + state.prefs_path_.string()));
    std::lock_guard lock(state.prefs_mutex_);
    state.prefs_ = std::move(prefs);
    return {};
}

Result<Prefs> update_prefs(AppState& state, const std::function<Result<void>(Prefs&)>& change) {
    auto writer = state.lock_prefs_writer();
    Prefs prefs = prefs_snapshot(state);
    if (auto r = change(prefs); !r) return fail(std::move(r.error()));
    if (auto r = store_prefs(writer, prefs); !r) return fail(std::move(r.error()));
    return prefs;
}

std::string store_failure_text(const Error& error) { return "other|" + error.full_text(); }

void append_log(const AppState& state, std::string_view message, std::chrono::system_clock::time_point now) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    std::string line = std::to_string(secs < 0 ? 0 : secs);
    line += ' ';
    // Messages carry names from the feed and from files: a line feed in one must not start a
    // line of its own (a forged "game started"), nor any other control character reach the file.
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 0x0F];
        } else {
            line += c;
        }
    }
    line += '\n';
    const UniqueFd fd(::open(state.log_path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!fd) return;
    // One write per line keeps lines whole when several threads log at once.
    (void)!::write(fd.get(), line.data(), line.size());
}

} // namespace vl
