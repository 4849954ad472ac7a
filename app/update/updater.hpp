#pragma once
// The launcher's self-updater: the update manifest, the check for a newer version, the package
// download beside the running executable, its minisign check and the installation by atomic
// replacement of the executable. Every function blocks; run them on the blocking pool.
//
// The manifest is a JSON object:
//   {"version": "0.1.41", "notes": "...", "pub_date": "2025-01-31T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://<service>/...", "signature": "<base64>"}}}
// where the package is the new executable itself and "signature" is its minisign signature file
// in base64.

#include "app/net/http_client.hpp"
#include "app/platform/settings.hpp"
#include "core/error.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

// The platform key of this build in the manifest ("linux-x86_64" on x86-64 Linux).
std::string_view update_platform();
// The user agent of the self-updater's requests (not the launcher's own).
std::string updater_user_agent();

struct UpdateManifest {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;       // this platform's package
    std::string signature; // this platform's minisign signature text (decoded from base64)
};

// Reads a manifest strictly (repeated keys refused); the platform entry must exist, its URL must
// be https under the service origin and its signature base64.
Result<UpdateManifest> read_update_manifest(std::string_view text, std::string_view platform,
                                            const Settings& settings);

// The largest update package taken: no manifest field gives its size, and an answer without end
// must not fill the disk. The launcher, one executable with its page inside, is far smaller.
inline constexpr std::uint64_t kUpdatePackageLimit = 256ull << 20;

// The slowest the package may arrive. The update overlay covers the window while it downloads,
// so a trickle must end: below 8 KiB/s (64 kbit/s) for two minutes on end the download fails, and
// the update stays offered for a later try. A 1 Mbit/s line is fifteen times faster and a poor
// mobile link several times, and a dip must last two whole minutes to count; at the floor itself
// a 52 MB launcher would take close to two hours. A 1 kB/s trickle ends after two minutes.
inline constexpr LowSpeedLimit kUpdateLowSpeed{8 * 1024, std::chrono::minutes(2)};

// When the package's download is given up.
struct UpdateDownloadLimits {
    std::chrono::seconds stall_timeout{30};            // nothing received this long
    LowSpeedLimit low_speed = kUpdateLowSpeed;         // a rate below the floor this long
    std::uint64_t package_limit = kUpdatePackageLimit; // a larger package, as it arrives
};

struct UpdaterOptions {
    Settings settings;                      // the service's origin and the extra CA file
    std::string public_key;                 // the update key setting (base64 of its text)
    std::filesystem::path executable;       // the running program, replaced on install
    std::chrono::seconds check_timeout{30}; // for the manifest request
    UpdateDownloadLimits download;
};

// Fetches the manifest at `endpoint`; the update when its version is newer than `running`.
Result<std::optional<UpdateManifest>> check_for_update(const std::string& endpoint, std::string_view running,
                                                       const UpdaterOptions& options);

// A downloaded package waiting beside the executable; removed unless installed.
class StagedUpdate {
public:
    explicit StagedUpdate(std::filesystem::path path) : path_(std::move(path)) {}
    StagedUpdate(StagedUpdate&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    StagedUpdate& operator=(StagedUpdate&&) = delete;
    ~StagedUpdate();
    const std::filesystem::path& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::filesystem::path path_;
};

// Called for each received piece: its length and the announced total (0 when none was announced).
using UpdateChunkFn = std::function<void(std::uint64_t chunk, std::uint64_t total)>;

// Downloads the package into a new file ".<executable's name>.update-XXXXXX" in the executable's
// folder, first removing such files that an interrupted update left there. Fails at once, before
// any request, when the executable's path is no regular file or its folder cannot be written; a
// package announced or growing beyond the limit stops the download as soon as it is known.
Result<StagedUpdate> download_update(const UpdateManifest& update, const UpdaterOptions& options,
                                     const UpdateChunkFn& on_chunk);

// Checks the staged package against the manifest's signature and the configured key.
Result<void> verify_update(const StagedUpdate& staged, const UpdateManifest& update,
                           const UpdaterOptions& options);

// Renames the package over the executable, with the permission bits of the running program's
// image. The executable's path must still be a regular file itself (a link there is refused).
Result<void> install_update(StagedUpdate& staged, const UpdaterOptions& options);

} // namespace vl
