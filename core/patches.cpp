/*
 * Judges which patches and managed files count as current or acceptable, and clears out stale
 * ones. The digest checks of is_patch_current and verify_sha256 meet in digest_matches, which asks
 * the digest cache, and clean_patches relies on is_patch_current for its verdicts. The path,
 * extension and name rules work on text alone, without looking at the disk. The only change made
 * to the disk here is unlinking.
 */
#include "core/patches.hpp"

#include <algorithm>
#include <array>
#include <sys/stat.h>
#include <unistd.h>

#include "core/digest_cache.hpp"
#include "core/file_io.hpp"
#include "core/game_dir.hpp"
#include "core/paths.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"

namespace vl {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 23> kForbiddenExtensions = {
    "exe", "dll", "bat", "cmd", "ps1", "psm1", "vbs", "vbe", "js",  "jse", "wsf", "wsh",
    "scr", "com", "msi", "msp", "lnk", "reg",  "hta", "cpl", "sys", "pif", "jar"};

// Seven days in seconds: 7 * 86400.
constexpr std::chrono::seconds kDownloadMaxAge{604800};

// When the cache yields no digest the answer is false, so a file that cannot be hashed counts as a
// mismatch.
bool digest_matches(const fs::path& path, std::string_view expected) {
    const auto actual = digest_cache().sha256(path);
    return actual && same_digest(*actual, expected);
}

} // namespace

bool is_patch_current(const fs::path& path, const PatchDigests* manifest, std::string_view name) {
    if (manifest) {
        // The map's default comparison takes no string_view, hence the temporary std::string.
        const auto it = manifest->find(std::string(name));
        if (it != manifest->end()) return digest_matches(path, it->second);
    }
    return is_file_followed(path);
}

bool verify_sha256(const ManagedFile& file, const fs::path& path) {
    return digest_matches(path, file.sha256);
}

void clean_patches(const fs::path& game, const PatchDigests& manifest,
                   std::chrono::system_clock::time_point now) {
    std::error_code ec;
    for (fs::directory_iterator it(patches_dir(game), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = lossy_utf8(it->path().filename().native());
        // Names the manifest does not list are kept. The test also ensures that is_patch_current
        // below compares digests instead of merely checking existence.
        if (!manifest.contains(name)) continue;
        // unlink, unlike std::filesystem::remove, never takes an empty folder with it.
        if (!is_patch_current(it->path(), &manifest, name)) ::unlink(it->path().c_str());
    }
    ec.clear();
    for (fs::directory_iterator it(download_dir(game), ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st;
        // lstat reads a link's own time, matching unlink, which removes the link and not its
        // target.
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        if (now - modified_time(st) > kDownloadMaxAge) ::unlink(it->path().c_str());
    }
}

bool is_safe_managed_file(const ManagedFile& file, std::string_view origin) {
    const std::string_view path = file.path;
    if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
    if (path.find(':') != std::string_view::npos) return false;
    // A NUL would cut the name short in every system call ("evil.exe\0.txt").
    if (path.find('\0') != std::string_view::npos) return false;
    size_t i = 0;
    // Each round takes one component, so only a whole ".." is refused: "a/../b" fails, "a..b"
    // passes. With "a/", i ends equal to the size, where substr still validly gives an empty part.
    while (i <= path.size()) {
        size_t j = path.find_first_of("/\\", i);
        if (j == std::string_view::npos) j = path.size();
        if (path.substr(i, j - i) == "..") return false;
        i = j + 1;
    }
    if (has_forbidden_extension(path)) return false;
    // The added "/" ends the origin, so a longer host name that merely begins with it does not
    // match.
    const std::string prefix = std::string(origin) + "/";
    return file.url.starts_with(prefix);
}

bool has_forbidden_extension(std::string_view path) {
    const size_t sep = path.find_last_of("/\\");
    const std::string name = ascii_lower(sep == std::string_view::npos ? path : path.substr(sep + 1));
    // The last dot counts: "notes.txt.EXE" has been lowered and gives "exe".
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    return std::find(kForbiddenExtensions.begin(), kForbiddenExtensions.end(), ext) !=
           kForbiddenExtensions.end();
}

std::vector<std::string> managed_patch_names(const std::vector<RealmDef>& realms) {
    std::vector<std::string> names;
    for (const auto& realm : realms) {
        if (!realm.managePatches) continue;
        for (const auto& name : realm.patches)
            if (is_plain_file_name(name)) names.push_back(name);
    }
    // std::unique drops only adjacent duplicates, so the sort must come first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

PendingItem new_pending_item(std::string_view kind, std::string_view name) {
    return PendingItem{std::string(kind), std::string(name), 0, std::nullopt, std::nullopt};
}

} // namespace vl
