/*
 * Reads and writes the renderer settings, and rolls back, uninstalls or requests a repair of the
 * package in the game folder. The functions taking the state do the work and return either a
 * result or a finished error text; the command functions turn that into a reply. Rollback and
 * uninstall refuse to start while the game is running, and both work through their file steps in a
 * fixed order, with the log line written only after success.
 */
#include "app/commands/emberlith_commands.hpp"

#include "app/commands/builtin_settings.hpp"
#include "app/state/app_state.hpp"
#include "core/file_io.hpp"
#include "core/ini.hpp"
#include "core/package.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vl {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBackupPrefix = "Emberlith-";

// The game folder of the preferences, or the page's "noGame|".
std::expected<fs::path, std::string> require_game(const AppState& state) {
    auto game = game_dir(state);
    if (!game) return std::unexpected(std::string("noGame|"));
    return fs::path(*game);
}

// The files the uninstall removes first, each stopping it when it cannot be removed.
constexpr std::string_view kPackageFiles[] = {
    "version.dll",         "Quennmist.dll",           "Quennmist.ini", "Quennmist-regions.ini",
    "lampdata.bin",        "liquiddata.bin",          "Quennmist.log", "Quennmist-spots.txt",
    "Emberlith-Setup.cmd", "Emberlith-Uninstall.cmd",
};

} // namespace

// Checks run from the general to the specific: no game folder, then no installed package, then
// unreadable settings, and the first failure is the answer. The result combines the schema and
// presets, with the built-in documents as fallback, and the current values and path of the
// settings file.
SettingsFileResult load_settings_file(AppState& state, const SettingsDocuments& builtin) {
    const auto game = require_game(state);
    if (!game) return std::unexpected(game.error());
    if (!installed_version(*game)) return std::unexpected(std::string("notInstalled|"));
    auto values = read_renderer_settings(*game);
    if (!values) return std::unexpected(error_text_for_ui(values.error()));

    ojson out = ojson::object();
    out["schema"] = read_json_or_default(*game, "schema.json", builtin.schema);
    out["presets"] = read_json_or_default(*game, "presets.json", builtin.presets);
    ojson map = ojson::object();
    for (const auto& [key, value] : *values) map[key] = value;
    out["values"] = std::move(map);
    // A Linux path may hold bytes that are not valid UTF-8, which a JSON string cannot carry. The
    // converted text is therefore for display and need not name the file exactly.
    out["path"] = lossy_utf8((*game / kRendererIni).native());
    return out;
}

SettingsFileResult write_settings(AppState& state, const std::map<std::string, std::string>& values,
                                  const SettingsDocuments& builtin) {
    const auto game = require_game(state);
    if (!game) return std::unexpected(game.error());
    // The map already holds its keys in byte order, each once.
    const SettingPairs pairs(values.begin(), values.end());
    if (auto written = write_renderer_settings(*game, pairs); !written)
        return std::unexpected(error_text_for_ui(written.error()));
    // The answer is read back from disk, so the page gets the values as the file now holds them
    // and not an echo of what it sent.
    return load_settings_file(state, builtin);
}

// Removes one file listed in a backup's added.txt, and does nothing when the line is unusable or a
// step fails. For "Emberlith/settings/a.json" it opens Emberlith below the game folder, then
// settings below that, and unlinks a.json there.
void remove_added_file(const fs::path& game, std::string_view line) {
    // The system calls below stop at the first NUL byte, so such a line would name a different
    // path from the one checked here.
    if (line.find('\0') != line.npos) return;
    // Lines name paths inside the game folder however they are written: a leading separator and
    // backslashes are the same path as the package entry it came from.
    const std::string rel = normalize_rel_path(line);
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t slash = rel.find('/', start);
        const std::string_view part =
            std::string_view(rel).substr(start, slash == rel.npos ? rel.npos : slash - start);
        // An empty part also covers a blank line, a doubled slash and a trailing slash. Refusing
        // ".." keeps the walk from climbing out of the game folder.
        if (part.empty() || part == "." || part == "..") return;
        parts.push_back(part);
        if (slash == rel.npos) break;
        start = slash + 1;
    }
    // Walk down one folder at a time without following links, then unlink the last name there.
    UniqueFd dir(::open(game.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string name(parts[i]);
        UniqueFd next(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return;
        dir = std::move(next);
    }
    ::unlinkat(dir.get(), std::string(parts.back()).c_str(), 0);
}

// Restores the newest backup and returns its version text. All refusals come before the first
// change to the game folder. The order after that matters: remove the files the update added, copy
// the old files back, write the version markers, and delete the backup last, so a failed copy or
// marker write leaves the backup in place.
std::expected<std::string, std::string> rollback_emberlith(AppState& state) {
    if (state.game_running.load()) return std::unexpected(std::string("gameRunning|"));
    const auto game = require_game(state);
    if (!game) return std::unexpected(game.error());
    if (!installed_version(*game)) return std::unexpected(std::string("notInstalled|"));

    std::optional<SubdirWithMtime> newest;
    std::error_code ec;
    // A folder that cannot be listed gives the end iterator: no backup.
    fs::directory_iterator listing(backup_dir(*game), ec);
    while (auto d = next_subdir_with_mtime(listing)) {
        // Between equal times the one listed first stays.
        if (!newest || d->modified > newest->modified) newest = std::move(d);
    }
    if (!newest) return std::unexpected(std::string("noBackup|"));
    const fs::path chosen = newest->path;

    const std::string folder_name = chosen.filename().native();
    // The version comes from the folder name: "Emberlith-1.2.3" leaves "1.2.3" to be parsed. A
    // name that does not parse gives a default PackageVersion and does not stop the rollback.
    std::string_view name = folder_name;
    while (name.starts_with(kBackupPrefix)) name.remove_prefix(kBackupPrefix.size());
    const std::string version = fmt_version(parse_version(name).value_or(PackageVersion{}));

    // added.txt goes before the copy, or it would land in the game folder.
    const fs::path added = chosen / "added.txt";
    if (const auto list = read_whole_file(added)) {
        for (std::string_view line : split_lines(*list)) remove_added_file(*game, trim_unicode(line));
        if (::unlink(added.c_str()) != 0) return std::unexpected(error_text_for_ui(Error::from_errno(errno)));
    }

    std::vector<std::string> files;
    list_files(chosen, chosen, files);
    if (auto copied = copy_files(chosen, *game, files); !copied)
        return std::unexpected(error_text_for_ui(copied.error()));
    // Both files get the same version, which marks the restored package as installed and held. The
    // repair command skips its work while those two versions agree.
    for (std::string_view marker : {"emberlith.txt", "hold.txt"})
        if (auto written = replace_file(launcher_dir(*game) / marker, version); !written)
            return std::unexpected(error_text_for_ui(written.error()));
    fs::remove_all(chosen, ec);
    if (ec) return std::unexpected(error_text_for_ui(Error::from_code(ec)));

    append_log(state, "rolled back to " + version);
    return version;
}

// An empty result means success; otherwise it is the error text. Files already gone are skipped,
// so an uninstall that stopped halfway can be run again and carries on with what is left.
std::optional<std::string> uninstall_emberlith(AppState& state) {
    if (state.game_running.load()) return "gameRunning|";
    const auto game = require_game(state);
    if (!game) return game.error();

    // unlink, not a generic remove: a folder standing where a file belongs must fail, not vanish.
    for (std::string_view name : kPackageFiles) {
        const fs::path path = *game / name;
        // lstat looks at the entry itself, so a link whose target is gone still counts as present
        // and is unlinked.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (::unlink(path.c_str()) != 0)
            return error_text_for_ui(cannot_write_error(name, Error::from_errno(errno)));
    }
    // From here on failures do not stop the uninstall: `ec` keeps remove_all from reporting them
    // by exception and is not read afterwards.
    std::error_code ec;
    fs::remove_all(*game / "Quennmist-spots", ec);
    fs::remove_all(*game / "Emberlith", ec);
    ::unlink((launcher_dir(*game) / "emberlith.txt").c_str());
    ::unlink((launcher_dir(*game) / "hold.txt").c_str());
    fs::remove_all(backup_dir(*game), ec);

    // The preference is switched off only after the package files are gone. If one of them could
    // not be removed, the function has already returned and the preference still says the package
    // is wanted.
    const auto stored = update_prefs(state, [](Prefs& p) -> Result<void> {
        p.emberlith = false;
        return {};
    });
    if (!stored) return store_failure_text(stored.error());
    append_log(state, "Emberlith uninstalled");
    return std::nullopt;
}

namespace {

void answer_settings(const Reply& reply, const SettingsFileResult& result) {
    if (result)
        reply.ok(*result);
    else
        reply.fail_text(result.error());
}

} // namespace

void read_settings_command(AppContext& ctx, const Args&, const Reply& reply) {
    answer_settings(reply, load_settings_file(ctx.state, builtin_settings_documents()));
}

void write_settings_command(AppContext& ctx, const Args& args, const Reply& reply) {
    answer_settings(reply, write_settings(ctx.state, args.text_map(0), builtin_settings_documents()));
}

// Only sets a flag for other code to act on, so success means the request was noted, not that a
// repair was done. Asking again while the flag is set changes nothing.
void repair_command(AppContext& ctx, const Args&, const Reply& reply) {
    // A held version is never reinstalled, so a repair of it would wait for nothing: say so.
    if (const auto game = game_dir(ctx.state)) {
        const auto installed = installed_version(*game);
        // The test of `installed` is needed because two empty optionals compare equal, so a game
        // with no package and no hold would otherwise count as held.
        if (installed && held_version(*game) == installed) {
            append_log(ctx.state, "repair skipped: Emberlith " + fmt_version(*installed) + " is held");
            return reply.ok_null();
        }
    }
    ctx.state.repair_requested.exchange(true);
    reply.ok_null();
}

void rollback_emberlith_command(AppContext& ctx, const Args&, const Reply& reply) {
    const auto version = rollback_emberlith(ctx.state);
    if (version)
        reply.ok(ojson(*version));
    else
        reply.fail_text(version.error());
}

void uninstall_emberlith_command(AppContext& ctx, const Args&, const Reply& reply) {
    // The result is a failure text, so a value here means the uninstall failed.
    if (const auto failure = uninstall_emberlith(ctx.state))
        reply.fail_text(*failure);
    else
        reply.ok_null();
}

} // namespace vl
