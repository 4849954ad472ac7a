#include "app/commands/work_items.hpp"

#include "app/commands/package_archive.hpp"
#include "app/net/download.hpp"
#include "app/runtime/events.hpp"
#include "core/client_files.hpp"
#include "core/digest_cache.hpp"
#include "core/file_io.hpp"
#include "core/package.hpp"
#include "core/paths.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"

#include <fcntl.h>

#include <system_error>

namespace vl {
namespace fs = std::filesystem;

namespace {

Error os_error(const std::error_code& ec) { return Error::from_code(ec); }

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

Result<void> create_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(os_error(ec));
    return {};
}

// Renames `from` to `to`; the operating system's error when it cannot.
Result<void> move_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) return fail(os_error(ec));
    return {};
}

// Puts a verified download in place of the file it updates, which stays whole until the new one
// is: a rename, or a copy through a temporary file beside it when the rename cannot be done (players
// link `Data` to another disk). The download is removed afterwards. The next status need not read
// the file just installed: its digest `sha256` was checked by the download, and is remembered for
// the installed file itself, since a rename moves the change time a file is known by.
Result<void> put_in_place(const fs::path& downloaded, const fs::path& target, const std::string& name,
                          std::string_view sha256) {
    if (auto r = move_file_over(downloaded, target); !r)
        return fail(cannot_write_error(name, std::move(r.error())));
    remove_quietly(downloaded);
    if (auto installed = open_regular_file(target, O_RDONLY))
        digest_cache().remember(installed->get(), ascii_lower(sha256));
    return {};
}

// A managed file's relative path that stays inside the game folder (the feed entry's own rules).
bool is_safe_relative_path(const std::string& path, const std::string& origin) {
    ManagedFile probe;
    probe.path = path;
    probe.url = origin + "/";
    return is_safe_managed_file(probe, origin);
}

Result<void> download(const WorkInputs& in, const fs::path& dest, const std::string& url,
                      const std::string& sha256, std::uint64_t size, const std::string& step,
                      const std::string& name) {
    DownloadJob job;
    job.dest = dest;
    job.url = url;
    job.sha256 = sha256;
    job.size = size;
    job.pause_flag = &in.pause_flag;
    job.limit = in.download_limit;
    job.step = step;
    job.name = name;
    job.index = in.index;
    job.count = in.count;
    EventSink& events = in.events;
    // The download's own errors ("paused" above all) go up unwrapped: the run guard tells a pause
    // from a failure by the outermost message.
    return download_file(in.runtime, in.settings, job, [&events](const DownloadProgress& p) {
        emit_progress(events, p.step, p.name, p.done, p.total, p.speed, p.index, p.count);
    });
}

Result<void> patch_aside(const PendingItem& item, const WorkInputs& in, WorkFlags& flags) {
    const fs::path aside = patches_dir(in.game);
    if (auto r = create_folder(aside); !r) return r;
    remove_quietly(aside / item.name);
    if (auto r = move_file(in.game / "Data" / item.name, aside / item.name); !r) return r;
    flags.patches_changed = true;
    return {};
}

Result<void> patch_back(const PendingItem& item, const WorkInputs& in, WorkFlags& flags) {
    if (auto r = move_file(patches_dir(in.game) / item.name, in.game / "Data" / item.name); !r) return r;
    flags.patches_changed = true;
    return {};
}

Result<void> move_managed_file(const PendingItem& item, const fs::path& source, const fs::path& target) {
    if (auto r = create_folder(target.parent_path()); !r) return r;
    remove_quietly(target);
    if (auto r = move_file(source, target); !r)
        return fail(cannot_write_error(item.name, std::move(r.error())));
    return {};
}

Result<void> patch(const PendingItem& item, const WorkInputs& in, WorkFlags& flags) {
    const auto entry = in.plan.manifest.find(item.name);
    if (entry == in.plan.manifest.end()) return fail(coded_error("notPublished", item.name));
    const fs::path dest = download_dir(in.game) / item.name;
    if (auto r = download(in, dest, in.feed.patchesUrl + item.name, entry->second.sha256, entry->second.size,
                          "patch", item.name);
        !r) {
        return r;
    }
    if (auto r = put_in_place(dest, in.game / "Data" / item.name, item.name, entry->second.sha256); !r) return r;
    // A copy set aside earlier is out of date now; bringing it back would undo this download.
    remove_quietly(patches_dir(in.game) / item.name);
    flags.patches_changed = true;
    return {};
}

Result<void> file(const PendingItem& item, const WorkInputs& in) {
    // Exactly the entry the status chose for this path (another realm's entry may share the path).
    const auto found = in.plan.files.find(item.name);
    const ManagedFile* mf = found == in.plan.files.end() ? nullptr : &found->second;
    // The digest becomes a file name in the download folder: 64 hex digits and nothing else.
    if (!mf || !is_safe_managed_file(*mf, in.settings.service_origin) || !is_sha256_hex(mf->sha256))
        return fail(coded_error("notPublished", item.name));
    const fs::path dest = download_dir(in.game) / ascii_lower(mf->sha256);
    if (auto r = download(in, dest, mf->url, mf->sha256, mf->size, "file", item.name); !r) return r;
    const fs::path target = in.game / mf->path;
    if (auto r = create_folder(target.parent_path()); !r) return r;
    if (auto r = put_in_place(dest, target, item.name, mf->sha256); !r) return r;
    remove_quietly(aside_files_dir(in.game) / mf->path);
    return {};
}

// Downloads the release, unpacks it in memory under the archive's rules and installs it. Nothing
// is written to the game folder unless the whole archive passed.
Result<void> package(const WorkInputs& in) {
    if (!in.plan.emberlith) return fail(coded_error("notPublished", "Emberlith"));
    const EmberlithFeed& release = *in.plan.emberlith;
    const auto version = parse_version(release.version);
    if (!version) return fail(coded_error("badPackage", "Emberlith"));
    // The version's text form, never the feed's own text, names the download.
    const fs::path dest = download_dir(in.game) / ("Emberlith-" + fmt_version(*version) + ".zip");
    if (auto r = download(in, dest, release.url, release.sha256, release.size, "emberlith", "Emberlith"); !r)
        return r;
    auto entries = read_package_archive(dest, release.size);
    if (!entries) return fail(std::move(entries.error()));
    if (auto r = install_package_files(in.game, *entries, *version); !r) return fail(std::move(r.error()));
    remove_quietly(dest);
    remove_quietly(launcher_dir(in.game) / "hold.txt");
    in.repair_flag.store(false);
    return {};
}

Result<void> realmlist(const WorkInputs& in, WorkFlags& flags) {
    if (auto r = set_realm(in.game, in.locale, in.feed.realmlist, in.plan.realm.name); !r) return r;
    flags.realmlist_written = true;
    return {};
}

} // namespace

Result<void> run_work_item(const PendingItem& item, const WorkInputs& in, WorkFlags& flags) {
    const std::string& kind = item.kind;
    const bool patch_kind = kind == "patchAside" || kind == "patchBack" || kind == "patch";
    const bool file_kind = kind == "fileAside" || kind == "fileBack" || kind == "file";
    // Names come from the service: one that would leave its folder is no usable entry.
    if (patch_kind && !is_plain_file_name(item.name)) return fail(coded_error("notPublished", item.name));
    if (file_kind && !is_safe_relative_path(item.name, in.settings.service_origin)) {
        return fail(coded_error("notPublished", item.name));
    }

    if (kind == "patchAside") return patch_aside(item, in, flags);
    if (kind == "patchBack") return patch_back(item, in, flags);
    if (kind == "patch") return patch(item, in, flags);
    if (kind == "fileAside") {
        return move_managed_file(item, in.game / item.name, aside_files_dir(in.game) / item.name);
    }
    if (kind == "fileBack") {
        return move_managed_file(item, aside_files_dir(in.game) / item.name, in.game / item.name);
    }
    if (kind == "file") return file(item, in);
    if (kind == "realmlist") return realmlist(in, flags);
    if (kind == "emberlith") return package(in);
    if (kind == "setup") {
        auto r = run_emberlith_setup(in.runtime, in.game, in.locale, in.index, in.count, in.events, in.runner);
        if (r) flags.setup_completed = true;
        return r;
    }
    return fail(Error::message("unknown work item kind: " + kind));
}

} // namespace vl
