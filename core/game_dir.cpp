/*
 * Finds folders that may hold the game client and judges each of them. search_games gathers
 * candidates from explicit folders and from bounded walks of the roots, drops repeats and hands
 * the rest to check_game_dir, whose first failed test decides the reported problem. user_folders
 * and bottle_user_folders produce lists of existing folders in the form search_games takes as
 * roots. No state is kept between calls, and a listing error shortens a result instead of being
 * reported.
 */
#include "core/game_dir.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <sys/stat.h>

#include "core/pe.hpp"
#include "core/text.hpp"

namespace vl {
namespace fs = std::filesystem;
namespace {

// Folder names the search never enters, compared with the lower-cased entry name.
constexpr std::array<std::string_view, 11> kSkippedNames = {
    "windows",     "$recycle.bin", "system volume information",
    "programdata", "recovery",     "perflogs",
    "msocache",    "appdata",      "node_modules",
    ".git",        "library"};

// Counts entries per folder in listing order, before names are filtered, so skipped names and
// plain files use it up too. With depth 2 one root leads to at most 400 * 400 = 160000 folders at
// the lowest level.
constexpr size_t kWalkEntryLimit = 400;

// The lossy conversion replaces invalid bytes, so only valid text comes through it unchanged.
bool valid_utf8(std::string_view s) { return lossy_utf8(s) == s; }

GameCheck failed(const fs::path& folder, const char* problem) {
    return GameCheck{lossy_utf8(folder.native()), false, std::nullopt, std::string(problem)};
}

} // namespace

ojson to_json(const GameCheck& check) {
    ojson j = ojson::object();
    j["path"] = check.path;
    j["ok"] = check.ok;
    j["locale"] = optional_json(check.locale);
    j["problem"] = optional_json(check.problem);
    return j;
}

bool is_dir_followed(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file_followed(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

GameCheck check_game_dir(const fs::path& folder) {
    if (!is_dir_followed(folder)) return failed(folder, "missing");
    const fs::path wow = folder / "Wow.exe";
    if (!is_file_followed(wow)) return failed(folder, "noWow");
    // An unreadable executable or one without a version block passes: only a known wrong
    // version refuses the folder.
    if (auto v = read_pe_version(wow, false); v && *v != kWotlkVersion) return failed(folder, "notWotlk");
    // A missing archive gives the same problem code as a wrong version, so callers cannot tell the
    // two apart.
    if (!is_file_followed(folder / "Data" / "lichking.MPQ")) return failed(folder, "notWotlk");
    auto locale = game_locale(folder);
    if (!locale) return failed(folder, "noLocale");
    return GameCheck{lossy_utf8(folder.native()), true, std::move(locale), std::nullopt};
}

std::optional<std::string> game_locale(const fs::path& folder) {
    const fs::path data = folder / "Data";
    std::error_code ec;
    fs::directory_iterator it(data, ec), end;
    if (ec) return std::nullopt;
    std::vector<std::string> kept;
    for (; it != end; it.increment(ec)) {
        // A listing that breaks off midway still counts: the names kept so far are used.
        if (ec) break;
        const std::string name = it->path().filename().native();
        // The size is in bytes, not characters. Unlike the path, the name goes into the result
        // without replacement, so invalid UTF-8 has to be dropped here.
        if (name.size() != 4 || !valid_utf8(name)) continue;
        if (!is_dir_followed(it->path())) continue;
        if (!is_file_followed(it->path() / ("locale-" + name + ".MPQ"))) continue;
        kept.push_back(name);
    }
    if (kept.empty()) return std::nullopt;
    // Directory order is unspecified, so taking the smallest name keeps the answer stable: "deDE"
    // wins over "enUS".
    return *std::min_element(kept.begin(), kept.end());
}

std::vector<GameCheck> search_games(const std::vector<fs::path>& roots,
                                    const std::vector<fs::path>& explicit_folders) {
    std::vector<fs::path> found;
    // These go in before the walks, so the explicit spelling of a path survives when a walk finds
    // the same folder again.
    for (const auto& folder : explicit_folders)
        if (is_file_followed(folder / "Wow.exe")) found.push_back(folder);
    for (const auto& root : roots) walk_for_games(root, 2, found);

    // Wine and CrossOver link their users' folders to the home folder's, so one client is found
    // under several paths: the same folder (device and inode) counts once, like the same text.
    std::set<std::string> seen;
    std::set<std::pair<dev_t, ino_t>> seen_folders;
    std::vector<GameCheck> out;
    for (const auto& path : found) {
        if (!seen.insert(unicode_lower(path.native())).second) continue;
        struct stat st {};
        // A path that cannot be examined here is kept, and check_game_dir then reports it.
        if (::stat(path.c_str(), &st) == 0 && !seen_folders.insert({st.st_dev, st.st_ino}).second) continue;
        out.push_back(check_game_dir(path));
    }
    return out;
}

void walk_for_games(const fs::path& folder, int depth, std::vector<fs::path>& found) {
    // Tested before the depth, so a folder reached with depth 0 can still match: from a root at
    // depth 2, root/a/b is found but root/a/b/c is not. A match ends the descent, so a client
    // nested inside another is not listed.
    if (is_file_followed(folder / "Wow.exe")) {
        found.push_back(folder);
        return;
    }
    if (depth <= 0) return;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return;
    // Collect first: the walk below must not hold this folder's handle open at every level.
    std::vector<fs::path> entries;
    for (; it != end && entries.size() < kWalkEntryLimit; it.increment(ec)) {
        if (ec) break;
        entries.push_back(it->path());
    }
    for (const auto& entry : entries) {
        const std::string name = unicode_lower(entry.filename().native());
        // Only entries are filtered, never the starting folder: a root itself named "Library" is
        // still walked.
        if (name.starts_with('.')) continue;
        if (std::find(kSkippedNames.begin(), kSkippedNames.end(), name) != kSkippedNames.end()) continue;
        // Links are followed, so a link back to a parent folder would loop; the falling depth ends
        // it.
        if (is_dir_followed(entry)) walk_for_games(entry, depth - 1, found);
    }
}

std::vector<fs::path> subdirs(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return out;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        out.push_back(it->path());
    }
    return out;
}

std::vector<fs::path> user_folders(const fs::path& drive_c) {
    std::vector<fs::path> candidates{drive_c};
    // subdirs returns files as well; the paths built below them do not exist and drop out in the
    // folder test.
    for (const auto& user : subdirs(drive_c / "users"))
        for (const char* sub : {"Desktop", "Downloads", "Documents"}) candidates.push_back(user / sub);
    std::vector<fs::path> out;
    for (auto& c : candidates)
        if (is_dir_followed(c)) out.push_back(std::move(c));
    return out;
}

std::vector<fs::path> bottle_user_folders(const fs::path& base, const std::vector<fs::path>& relative) {
    std::vector<fs::path> out;
    for (const auto& rel : relative) {
        auto part = user_folders(base / rel);
        out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return out;
}

bool ext_eq_ignore_case(std::string_view ext, std::string_view constant) {
    // The extension comes without its dot: ".app" has four bytes and never matches.
    return ext.size() == 3 && iequals_ascii(ext, constant);
}

} // namespace vl
