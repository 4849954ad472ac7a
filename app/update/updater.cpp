/*
 * Carries an update from the manifest to the replaced executable. check_for_update fetches and
 * reads the manifest and yields it only when it is newer; download_update streams the package into
 * a temporary file held by a StagedUpdate; verify_update checks that file's signature;
 * install_update renames it over the executable. Callers must keep this order, since
 * install_update does not check the signature itself. The StagedUpdate owns the file between the
 * steps, so giving up at any point before the rename removes it.
 */
#include "app/update/updater.hpp"

#include "app/net/endpoints.hpp"
#include "app/net/http_client.hpp"
#include "app/update/semver.hpp"
#include "core/json_read.hpp"
#include "core/minisign.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vl {

namespace fs = std::filesystem;

namespace {

Error bad(std::string what) { return Error::message(std::move(what)); }

// A text member of an object: required or optional; anything but a string is refused.
Result<std::optional<std::string>> text_member(const ojson& object, const char* key, bool required) {
    const auto it = object.find(key);
    if (it == object.end()) {
        if (required) return fail(bad(std::string("the update manifest has no \"") + key + "\""));
        // An absent optional member is a success holding nothing, which keeps it apart from a
        // refused one. A JSON null is present and not a string, so it is refused below.
        return std::optional<std::string>();
    }
    if (!it->is_string())
        return fail(bad(std::string("the update manifest's \"") + key + "\" is not a text"));
    return std::optional<std::string>(it->get<std::string>());
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // A signal may interrupt the call before anything is written; the same bytes are then
        // offered again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A write may take fewer bytes than asked: if 60 of 100 go out, the next round offers the
        // last 40.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The executable's path as it is, not followed: only a regular file is replaced.
Result<void> require_regular_executable(const fs::path& executable) {
    struct stat st {};
    if (::lstat(executable.c_str(), &st) != 0)
        return fail(Error::from_errno(errno).context("cannot read " + executable.string()));
    if (!S_ISREG(st.st_mode))
        return fail(bad("cannot install the update: " + executable.string() + " is not a regular file"));
    return {};
}

// Removes the staged packages that an update stopped by a crash or a kill left beside the
// executable: ".<name>.update-" and six characters, as download_update names them.
void remove_stale_packages(const fs::path& folder, const std::string& prefix) {
    // The sweep is best effort: a folder that cannot be listed ends the loop and the download goes
    // on.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        // The exact length keeps other files out: for an executable named "app" the prefix
        // ".app.update-" has 12 characters, so only names of 18 match.
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix) && !it->is_directory(ec))
            ::unlink(it->path().c_str());
    }
}

} // namespace

std::string_view update_platform() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#else
    return "linux-unknown";
#endif
}

std::string updater_user_agent() { return "veskaroth-launcher-updater"; }

Result<UpdateManifest> read_update_manifest(std::string_view text, std::string_view platform,
                                            const Settings& settings) {
    auto doc = parse_json_doc(text);
    if (!doc) return fail(std::move(doc.error()).context("the update manifest cannot be read"));
    // A repeat must be asked of the document, because the parsed object keeps just one value per
    // name and no longer shows it.
    if (const auto repeated = doc->repeated.any())
        return fail(bad("the update manifest repeats the key \"" + *repeated + "\""));
    const ojson& root = doc->value;
    if (!root.is_object()) return fail(bad("the update manifest is not a JSON object"));

    UpdateManifest m;
    const auto version = text_member(root, "version", true);
    const auto notes = text_member(root, "notes", false);
    const auto date = text_member(root, "pub_date", false);
    // The first failure in this order is the one reported; past the loop all three results can be
    // dereferenced, and the required version holds a value.
    for (const auto* r : {&version, &notes, &date})
        if (!*r) return fail(r->error());
    m.version = **version;
    m.notes = notes->value_or("");
    m.pub_date = date->value_or("");
    // check_for_update parses this version again and dereferences the result without a test, so it
    // relies on this refusal.
    if (!parse_semver(m.version)) return fail(bad("the update manifest's version is not a semantic version"));

    const auto platforms = root.find("platforms");
    if (platforms == root.end() || !platforms->is_object())
        return fail(bad("the update manifest has no \"platforms\" object"));
    const auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end() || !entry->is_object())
        return fail(bad("the update manifest has no entry for " + std::string(platform)));
    const auto url = text_member(*entry, "url", true);
    const auto signature = text_member(*entry, "signature", true);
    if (!url) return fail(url.error());
    if (!signature) return fail(signature.error());
    // Both tests are needed: the first fixes the scheme, the second ties the address to the
    // service in the settings.
    if (!(*url)->starts_with("https://") || !is_service_download_url(settings, **url))
        return fail(bad("the update package is not offered by the service over https"));
    m.url = **url;
    const auto decoded = base64_decode(**signature);
    if (!decoded) return fail(bad("the update signature is not base64"));
    m.signature = *decoded;
    return m;
}

Result<std::optional<UpdateManifest>> check_for_update(const std::string& endpoint, std::string_view running,
                                                       const UpdaterOptions& options) {
    // The running version is parsed before any request, so a bad one fails without touching the
    // network.
    const auto current = parse_semver(running);
    if (!current) return fail(bad("the running version is not a semantic version: " + std::string(running)));
    HttpClientOptions http;
    http.connect_timeout = options.check_timeout;
    http.total_timeout = options.check_timeout;
    http.user_agent = updater_user_agent();
    http.extra_ca_file = options.settings.extra_ca_file;
    auto client = HttpClient::build(http);
    if (!client) return fail(std::move(client.error()));
    auto response = client->get(endpoint);
    if (!response) return fail(std::move(response.error()));
    if (response->status != 200)
        return fail(bad("the update manifest answered with status " + std::to_string(response->status)));
    auto manifest = read_update_manifest(response->body, update_platform(), options.settings);
    if (!manifest) return fail(std::move(manifest.error()));
    // An equal or older version is a success with no update: running 0.1.41, an offered 0.1.41 or
    // 0.1.40 gives none and 0.1.42 is returned.
    if (compare_semver(*parse_semver(manifest->version), *current) <= 0)
        return std::optional<UpdateManifest>();
    return std::optional<UpdateManifest>(std::move(*manifest));
}

StagedUpdate::~StagedUpdate() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

Result<StagedUpdate> download_update(const UpdateManifest& update, const UpdaterOptions& options,
                                     const UpdateChunkFn& on_chunk) {
    // An empty or relative path is refused, since the staged file's folder is derived from it.
    if (!options.executable.is_absolute()) return fail(bad("the running program's file is not known"));
    if (auto regular = require_regular_executable(options.executable); !regular) return fail(regular.error());
    const fs::path folder = options.executable.parent_path();
    const std::string prefix = '.' + options.executable.filename().string() + ".update-";
    // This has to come before mkostemp: the new file's name fits the same pattern and would be
    // swept away too.
    remove_stale_packages(folder, prefix);
    std::string name = (folder / (prefix + "XXXXXX")).string();
    // mkostemp writes the chosen characters into name itself, so name holds the real path
    // afterwards.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(Error::from_errno(errno).context("cannot install the update: the launcher's folder " +
                                                     folder.string() + " cannot be written"));
    // From here each early return removes the file through this object's destructor. The
    // descriptor is not part of it and must be closed separately.
    StagedUpdate staged{fs::path(name)};

    HttpClientOptions http;
    // check_timeout bounds only the connection here; a transfer that hangs or crawls is left to
    // the stall and low-speed limits.
    http.connect_timeout = options.check_timeout;
    http.total_timeout = std::chrono::seconds(0);
    http.stall_timeout = options.download.stall_timeout;
    http.low_speed = options.download.low_speed;
    http.user_agent = updater_user_agent();
    http.extra_ca_file = options.settings.extra_ca_file;
    auto client = HttpClient::build(http);
    if (!client) {
        ::close(fd);
        return fail(std::move(client.error()));
    }

    std::uint64_t total = 0;
    std::uint64_t received = 0;
    bool write_failed = false;
    bool too_large = false;
    int write_errno = 0;
    HttpStreamHandlers handlers;
    handlers.on_status = [&](long status, std::optional<std::uint64_t> length) {
        // Zero stands for an unannounced length. It passes the limit test below, and on_data then
        // enforces the limit on what arrives.
        total = length.value_or(0);
        // Only a 200 answer's body is the package; any other is never written.
        if (status != 200) return false;
        too_large = total > options.download.package_limit;
        return !too_large;
    };
    handlers.on_data = [&](const char* data, std::size_t size) {
        // received never exceeds the limit, so the subtraction cannot wrap. With a limit of 100
        // and 90 received, a piece of 10 is taken and one of 11 stops the download.
        if (size > options.download.package_limit - received) {
            too_large = true;
            return false;
        }
        if (!write_all(fd, data, size)) {
            write_failed = true;
            // The error number is kept at once, because later calls, close among them, may
            // overwrite errno.
            write_errno = errno;
            return false;
        }
        received += size;
        on_chunk(size, total);
        return true;
    };
    auto done = client->get_streamed(update.url, {}, handlers);
    // The bytes are forced to disk before a rename can give them the executable's name. After a
    // failed write fsync is skipped, which preserves that write's error number.
    const bool synced = !write_failed && ::fsync(fd) == 0;
    if (!synced && !write_failed) write_errno = errno;
    ::close(fd);

    // The handlers stop the transfer by returning false, so the specific causes are tested before
    // the general result of the request, which would hide them.
    if (write_failed || !synced)
        return fail(
            Error::from_errno(write_errno).context("cannot write the update into " + folder.string()));
    if (too_large)
        return fail(bad("the update package is larger than " +
                        std::to_string(options.download.package_limit) + " bytes"));
    if (client->status_arrived() && client->status() != 200)
        return fail(bad("the update package answered with status " + std::to_string(client->status())));
    if (!done) return fail(std::move(done.error()).context("the update download failed"));
    // A shortfall can be seen only against an announced length: 900 bytes of 1000 fail, while with
    // total 0 there is nothing to compare.
    if (total != 0 && received != total) return fail(bad("the update download ended early"));
    return staged;
}

Result<void> verify_update(const StagedUpdate& staged, const UpdateManifest& update,
                           const UpdaterOptions& options) {
    // Key and signature are both parsed before the staged file is read, so a malformed one fails
    // early.
    auto key = parse_minisign_key_setting(options.public_key);
    if (!key) return fail(std::move(key.error()));
    auto signature = parse_minisign_signature(update.signature);
    if (!signature) return fail(std::move(signature.error()));
    return verify_minisign(*key, *signature, staged.path());
}

Result<void> install_update(StagedUpdate& staged, const UpdaterOptions& options) {
    // The path is tested again because it may have changed since the download began.
    if (auto regular = require_regular_executable(options.executable); !regular) return regular;
    // The image this process runs from (even when its path no longer names it) is executable;
    // whatever the path holds now may not be.
    struct stat st {};
    if (::stat("/proc/self/exe", &st) != 0)
        return fail(Error::from_errno(errno).context("cannot read the running program"));
    // The mask drops the file type and keeps the permission bits: 0100755 becomes 0755. mkostemp
    // creates the file as 0600, which could not be run.
    if (::chmod(staged.path().c_str(), st.st_mode & 07777) != 0)
        return fail(Error::from_errno(errno).context("cannot install the update"));
    // Both names are in one folder, hence normally on one file system, where rename swaps the file
    // in one step. The running process keeps its old image.
    if (::rename(staged.path().c_str(), options.executable.c_str()) != 0)
        return fail(Error::from_errno(errno).context("cannot install the update over " +
                                                     options.executable.string()));
    // The staged name is gone, so the destructor must not unlink it. On the failures above it
    // stays set and the file is removed.
    staged.release();
    return {};
}

} // namespace vl
