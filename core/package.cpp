#include "core/package.hpp"

#include <sys/stat.h>

#include <cerrno>

#include <algorithm>

#include "core/carry_over.hpp"
#include "core/file_io.hpp"
#include "core/game_dir.hpp"
#include "core/ini.hpp"
#include "core/paths.hpp"
#include "core/pe.hpp"
#include "core/text.hpp"

namespace vl {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInstalledMarker = "emberlith.txt";
constexpr std::string_view kHoldMarker = "hold.txt";
constexpr std::string_view kAddedList = "added.txt";
constexpr std::string_view kDefaultsDir = "Emberlith/defaults";
// The INI files the player edits, which an installation carries the player's settings into.
constexpr std::string_view kIniNames[2] = {kRendererIni, kRegionsIni};

std::optional<PackageVersion> version_file(const fs::path& p) {
    const auto text = read_utf8_file(p);
    return text ? parse_version(*text) : std::nullopt;
}

// An entry name becomes a path in the game folder and a line of added.txt: only plain relative
// parts may pass, with no control character (a line feed would add a line to added.txt), no blank
// at either end of a part and no "." at its end (the game's own system drops those, so the name
// would not be the file it names: "tool.exe." is an executable there).
bool is_safe_entry_name(std::string_view name) {
    if (name.find_first_of("\\:") != name.npos) return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find('/', start);
        const std::string_view part = name.substr(start, end == name.npos ? name.npos : end - start);
        if (part.empty() || part.front() == ' ' || part.back() == ' ' || part.back() == '.') return false;
        if (end == name.npos) return true;
        start = end + 1;
    }
}

// The package's extractor runs directly when it is a native program, so it alone gets the execute
// bit (wherever the file may be read); a Windows one goes through Wine and is a plain file.
constexpr std::string_view kExtractorEntry = "Emberlith/lamp_extract.exe";

// Whether the mode changed.
Result<bool> set_extractor_mode(const fs::path& path, bool native) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(Error::from_errno(errno));
    const mode_t mode = st.st_mode & 07777;
    const mode_t wanted = native ? mode | ((mode & 0444) >> 2) : mode & ~mode_t{0111};
    if (wanted == mode) return false;
    if (::chmod(path.c_str(), wanted) != 0) return fail(Error::from_errno(errno));
    return true;
}

// What an installation has changed in the game folder so far, so that one cut short can be undone.
struct Changes {
    std::vector<std::string> files;        // package files replaced, added or given a new mode
    std::optional<std::string> old_record; // the version record as it was; none: there was none
    bool record_written = false;
};

// Writes one plain package file whole, through a temporary file, unless it holds those bytes
// already, and gives the extractor its mode.
Result<void> write_package_file(const fs::path& game_dir, const PackageEntry& e, Changes& changes) {
    const fs::path target = game_dir / e.name;
    bool changed = false;
    // An unchanged file is left alone so its modification time stays.
    if (const auto current = read_whole_file(target); !current || *current != e.contents) {
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) return fail(cannot_write_error(e.name, Error::from_code(ec)));
        if (auto r = replace_file(target, e.contents); !r) return fail(cannot_write_error(e.name, r.error()));
        changed = true;
    }
    if (e.name == kExtractorEntry) {
        auto mode_changed = set_extractor_mode(target, !e.contents.starts_with("MZ"));
        if (!mode_changed) return fail(cannot_write_error(e.name, mode_changed.error()));
        changed = changed || *mode_changed;
    }
    if (changed) changes.files.push_back(e.name);
    return {};
}

// Puts back what an installation cut short changed: after an update, the files it replaced from
// the backup it made first (whole, through temporary files) and the files it added removed, so
// the folder holds the replaced version again; in every case the version record as it was. Goes
// on past a file it cannot put back; the installation's own error is the one answered.
void undo_changes(const fs::path& game_dir, const std::optional<fs::path>& backup,
                  const std::vector<std::string>& existing, const Changes& changes) {
    if (backup) {
        for (auto name = changes.files.rbegin(); name != changes.files.rend(); ++name) {
            const fs::path target = game_dir / *name;
            if (std::binary_search(existing.begin(), existing.end(), *name))
                (void)copy_file_over(*backup / *name, target);
            else if (is_file_followed(target))
                ::unlink(target.c_str());
        }
    }
    if (!changes.record_written) return;
    const fs::path record = launcher_dir(game_dir) / kInstalledMarker;
    if (changes.old_record)
        (void)replace_file(record, *changes.old_record);
    else
        ::unlink(record.c_str());
}

// Writes the new version's files in an order that never lets a cut short installation read as
// that version: every plain file, the carried-over INI files and the version record first, and
// the file the installed version is read from last.
Result<void> write_new_version(const fs::path& game_dir, const std::vector<const PackageEntry*>& entries,
                               const std::optional<std::string> (&old_defaults)[2], bool installed_before,
                               const PackageVersion& version, Changes& changes) {
    const auto renderer_dll = [](const PackageEntry* e) { return e->name == kRendererDll; };
    for (const PackageEntry* e : entries) {
        if (e->name == kIniNames[0] || e->name == kIniNames[1] || renderer_dll(e)) continue;
        if (auto r = write_package_file(game_dir, *e, changes); !r) return r;
    }

    for (size_t i = 0; i < 2; ++i) {
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [&](const PackageEntry* e) { return e->name == kIniNames[i]; });
        if (it == entries.end()) continue;
        const PackageEntry& entry = **it;
        if (auto r = carry_over_ini(game_dir, entry.name, entry.contents, old_defaults[i], installed_before);
            !r)
            return r;
        changes.files.push_back(entry.name);
    }

    std::error_code ec;
    fs::create_directories(launcher_dir(game_dir), ec);
    if (ec) return fail(Error::from_code(ec));
    const fs::path record = launcher_dir(game_dir) / kInstalledMarker;
    if (auto old = read_whole_file(record)) changes.old_record = std::move(*old);
    if (auto r = replace_file(record, fmt_version(version)); !r) return r;
    changes.record_written = true;

    for (const PackageEntry* e : entries)
        if (renderer_dll(e))
            if (auto r = write_package_file(game_dir, *e, changes); !r) return r;
    return {};
}

void prune_backups(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator listing(folder, ec);
    if (ec) return;
    std::vector<SubdirWithMtime> subdirs;
    while (auto d = next_subdir_with_mtime(listing)) subdirs.push_back(std::move(*d));
    std::stable_sort(subdirs.begin(), subdirs.end(), [](const SubdirWithMtime& a, const SubdirWithMtime& b) {
        return a.modified > b.modified;
    });
    for (size_t i = 2; i < subdirs.size(); ++i) fs::remove_all(subdirs[i].path, ec);
}

} // namespace

std::optional<PackageVersion> parse_version(std::string_view text) {
    text = trim_unicode(text);
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        pieces.push_back(text.substr(start, dot == text.npos ? text.npos : dot - start));
        if (dot == text.npos) break;
        start = dot + 1;
    }
    if (pieces.size() < 2 || pieces.size() > 4) return std::nullopt;
    PackageVersion v;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto n = parse_u32_decimal(trim_unicode(pieces[i]));
        if (!n) return std::nullopt;
        v.parts[i] = *n;
    }
    return v;
}

std::string fmt_version(const PackageVersion& version) {
    const auto& p = version.parts;
    std::string out = std::to_string(p[0]) + "." + std::to_string(p[1]) + "." + std::to_string(p[2]);
    if (p[3] != 0) out += "." + std::to_string(p[3]);
    return out;
}

std::optional<PackageVersion> installed_version(const fs::path& game_dir) {
    if (!is_file_followed(game_dir / kRendererDll) || !is_file_followed(game_dir / kProxyDll))
        return std::nullopt;
    if (const auto pe = read_pe_version(game_dir / kRendererDll, true)) {
        const PackageVersion v{{pe->major, pe->minor, pe->patch, pe->build}};
        if (v != PackageVersion{}) return v;
    }
    if (const auto v = version_file(launcher_dir(game_dir) / kInstalledMarker)) return v;
    return PackageVersion{};
}

std::optional<PackageVersion> held_version(const fs::path& game_dir) {
    return version_file(launcher_dir(game_dir) / kHoldMarker);
}

std::optional<std::string> read_settings_file(const fs::path& game_dir, std::string_view name) {
    if (!is_plain_file_name(name)) return std::nullopt;
    auto text = read_utf8_file(game_dir / "Emberlith" / "settings" / name);
    if (!text) return std::nullopt;
    return std::move(*text);
}

fs::path backup_dir(const fs::path& game_dir) { return launcher_dir(game_dir) / "backup"; }

fs::path setup_marker(const fs::path& game_dir) { return game_dir / "Emberlith" / " setup-done"; }

bool setup_done(const fs::path& game_dir) { return is_file_followed(setup_marker(game_dir)); }

Result<void> mark_setup_done(const fs::path& game_dir) {
    const fs::path marker = setup_marker(game_dir);
    std::error_code ec;
    fs::create_directories(marker.parent_path(), ec);
    if (ec) return fail(Error::from_code(ec));
    return write_whole_file(marker, "");
}

Result<void> copy_files(const fs::path& from, const fs::path& to, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const fs::path target = to / name;
        std::error_code ec;
        if (target.has_parent_path()) {
            fs::create_directories(target.parent_path(), ec);
            if (ec) return fail(Error::from_code(ec));
        }
        fs::copy_file(from / name, target, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail(Error::from_code(ec).context("cannot copy " + name));
    }
    return {};
}

void list_files(const fs::path& root, const fs::path& folder, std::vector<std::string>& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // Links are listed as files, never entered, so a link to a parent folder cannot loop.
        if (it->symlink_status(type_ec).type() == fs::file_type::directory) {
            list_files(root, it->path(), out);
        } else if (!type_ec) {
            out.push_back(normalize_rel_path(lossy_utf8(it->path().lexically_relative(root).native())));
        }
    }
}

std::string normalize_rel_path(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\\', '/');
    const size_t first = out.find_first_not_of('/');
    out.erase(0, first == std::string::npos ? out.size() : first);
    return out;
}

std::optional<SubdirWithMtime> next_subdir_with_mtime(fs::directory_iterator& listing) {
    // An iterator that reports an error is the end iterator, so a listing cut short ends there.
    const auto advance = [&] {
        std::error_code ec;
        listing.increment(ec);
    };
    for (; listing != fs::directory_iterator(); advance()) {
        const fs::directory_entry& entry = *listing;
        std::error_code type_ec;
        if (entry.symlink_status(type_ec).type() != fs::file_type::directory) continue;
        SubdirWithMtime d{entry.path(), {}};
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) == 0) d.modified = modified_time(st);
        advance();
        return d;
    }
    return std::nullopt;
}

bool has_product_prefix(std::string_view name) { return ascii_lower(name).starts_with("veskaroth"); }

Result<bool> install_package_files(const fs::path& game_dir, const std::vector<PackageEntry>& all_entries,
                                   const PackageVersion& version) {
    for (const PackageEntry& e : all_entries)
        if (!is_safe_entry_name(e.name)) return fail(coded_error_owned("badPackage", lossy_utf8(e.name)));

    const auto installed = installed_version(game_dir);
    std::vector<const PackageEntry*> entries;
    for (const PackageEntry& e : all_entries)
        if (!has_product_prefix(e.name)) entries.push_back(&e);

    std::optional<fs::path> backup;
    std::vector<std::string> existing;
    if (!installed) {
        // A marker left by an earlier installation must not spare this one its setup.
        std::error_code ec;
        fs::remove(setup_marker(game_dir), ec);
        if (ec) return fail(Error::from_code(ec));
    } else {
        const fs::path folder = backup_dir(game_dir) / ("Emberlith-" + fmt_version(*installed));
        std::error_code ec;
        fs::remove_all(folder, ec);
        ec.clear();
        fs::create_directories(folder, ec);
        if (ec) return fail(Error::from_code(ec));

        for (const PackageEntry* e : entries)
            if (is_file_followed(game_dir / e->name)) existing.push_back(e->name);
        for (std::string_view ini : kIniNames)
            if (is_file_followed(game_dir / ini)) existing.emplace_back(ini);
        std::sort(existing.begin(), existing.end());
        existing.erase(std::unique(existing.begin(), existing.end()), existing.end());
        if (auto r = copy_files(game_dir, folder, existing); !r) return fail(std::move(r.error()));

        std::string added;
        for (const PackageEntry* e : entries)
            if (!std::binary_search(existing.begin(), existing.end(), e->name)) added += e->name + "\r\n";
        if (added.empty()) added = "\r\n";
        if (auto r = replace_file(folder / kAddedList, added); !r) return fail(std::move(r.error()));
        backup = folder;
    }

    // The defaults of the version being replaced, read before the new ones are written.
    std::optional<std::string> old_defaults[2];
    for (size_t i = 0; i < 2; ++i)
        if (auto text = read_utf8_file(game_dir / kDefaultsDir / kIniNames[i]))
            old_defaults[i] = std::move(*text);

    Changes changes;
    if (auto r = write_new_version(game_dir, entries, old_defaults, installed.has_value(), version, changes);
        !r) {
        undo_changes(game_dir, backup, existing, changes);
        return fail(std::move(r.error()));
    }

    prune_backups(backup_dir(game_dir));
    return !installed.has_value();
}

} // namespace vl
