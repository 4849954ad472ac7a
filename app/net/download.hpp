#pragma once
// Verified, resumable, pausable and rate-limited downloads from the service.

#include "app/platform/settings.hpp"
#include "app/runtime/runtime.hpp"
#include "core/error.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vl {

// One progress report of a download, with the fields of the page's "progress" event.
struct DownloadProgress {
    std::string step;
    std::string name;
    std::uint64_t done = 0;  // bytes received so far, the part's earlier ones included
    std::uint64_t total = 0; // the expected size, the announced one, or 1 when neither is known
    std::uint64_t speed = 0; // bytes per second over about the last 4 seconds; 0 in the final report
    std::size_t index = 0;
    std::size_t count = 0;
};

using DownloadProgressFn = std::function<void(const DownloadProgress&)>;

struct DownloadJob {
    std::filesystem::path dest; // trusted: callers pass validated names only
    std::string url;            // must lie under the service origin
    std::string sha256;         // expected digest, hexadecimal, either case
    std::uint64_t size = 0;     // expected size; 0 when unknown
    // Read after each received chunk and at least every 50 ms; may be null. Whoever sets it calls
    // the runtime's wake_sleepers, so a rate-limit wait ends at once.
    const std::atomic<bool>* pause_flag = nullptr;
    std::uint64_t limit = 0; // bytes per second; 0 means no limit
    std::string step;        // what the progress reports carry
    std::string name;
    std::size_t index = 0;
    std::size_t count = 0;
    // No byte for this long ends the download with the client's time-out error, part kept.
    std::chrono::milliseconds stall_timeout = std::chrono::seconds(60);
};

// `dest` with its extension replaced by "part" (or ".part" appended when it has none).
std::filesystem::path part_path_for(const std::filesystem::path& dest);

// Converts a speed to bytes per second, dropping the fraction and saturating (NaN and negatives: 0).
std::uint64_t speed_to_u64(double bytes_per_second);

// Decides when a download reports progress and at what speed; instants are passed in so the
// rules can be checked without waiting.
class ProgressMeter {
public:
    using Clock = std::chrono::steady_clock;
    explicit ProgressMeter(Clock::time_point start) : last_(start) {}
    // When strictly more than 200 ms passed since the last report: records (now, done), drops
    // samples older than 4 s while at least 3 remain, and gives the speed to report.
    std::optional<std::uint64_t> sample(Clock::time_point now, std::uint64_t done);

private:
    struct Sample {
        Clock::time_point at;
        std::uint64_t done;
    };
    Clock::time_point last_;
    std::deque<Sample> samples_;
};

// Downloads `job.url` into `job.dest` through a part file beside it, resuming that part with a
// "Range" request, checking size and SHA-256 before renaming it into place. Blocks the calling
// thread (run it on the blocking pool); rate-limit waits use `runtime`'s timer. Errors: "badPackage",
// "offline", "notPublished", "paused", "damaged", file errors, the client's error during the body,
// and "cannot write <dest>" over a failed rename.
Result<void> download_file(Runtime& runtime, const Settings& settings, const DownloadJob& job,
                           const DownloadProgressFn& progress);

} // namespace vl
