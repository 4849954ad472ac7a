#include "app/net/download.hpp"

#include "app/net/endpoints.hpp"
#include "app/net/http_client.hpp"
#include "core/digest_cache.hpp"
#include "core/file_io.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace vl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a download that has received nothing yet may wait for its first chunk once paused.
constexpr auto first_chunk_grace = 350ms;

// Hashes the body on a thread of its own so that hashing overlaps receiving and writing. Pieces
// are gathered into large buffers, handed over in order through a small bounded queue; memory
// stays at a few buffers whatever the file's size.
class HashPipeline {
public:
    explicit HashPipeline(Sha256& hasher) : hasher_(hasher), thread_([this] { run(); }) {
        staging_.reserve(buffer_size);
    }
    ~HashPipeline() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    HashPipeline(const HashPipeline&) = delete;
    HashPipeline& operator=(const HashPipeline&) = delete;

    void push(const char* data, std::size_t n) {
        staging_.append(data, n);
        if (staging_.size() >= buffer_size) hand_over();
    }

    // Waits until every byte pushed is hashed; the digest is then in the hasher.
    void finish() {
        if (!staging_.empty()) hand_over();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return filled_.empty() && !busy_; });
    }

private:
    static constexpr std::size_t buffer_size = 1u << 20;
    static constexpr std::size_t max_queued = 4;

    void hand_over() {
        std::string next;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return filled_.size() < max_queued; });
            filled_.push_back(std::move(staging_));
            if (!spare_.empty()) {
                next = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        changed_.notify_all();
        next.clear();
        next.reserve(buffer_size);
        staging_ = std::move(next);
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return closing_ || !filled_.empty(); });
            if (filled_.empty()) return;
            std::string buf = std::move(filled_.front());
            filled_.pop_front();
            busy_ = true;
            lock.unlock();
            hasher_.update(buf);
            lock.lock();
            busy_ = false;
            spare_.push_back(std::move(buf));
            changed_.notify_all();
        }
    }

    Sha256& hasher_;
    std::string staging_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> filled_;
    std::vector<std::string> spare_;
    bool busy_ = false;
    bool closing_ = false;
    std::thread thread_;
};

enum class Stop { None, NotPublished, FileError, Paused, Oversize };

} // namespace

std::filesystem::path part_path_for(const std::filesystem::path& dest) {
    const std::string name = dest.filename().string();
    const auto dot = name.rfind('.');
    const std::string part =
        (dot == std::string::npos || dot == 0) ? name + ".part" : name.substr(0, dot) + ".part";
    return dest.parent_path() / part;
}

std::uint64_t speed_to_u64(double bytes_per_second) {
    if (!(bytes_per_second >= 0.0)) return 0;
    // 2^64 is exact as a double; anything at or above it saturates.
    if (bytes_per_second >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(bytes_per_second);
}

std::optional<std::uint64_t> ProgressMeter::sample(Clock::time_point now, std::uint64_t done) {
    if (now - last_ <= 200ms) return std::nullopt;
    samples_.push_back({now, done});
    while (samples_.size() >= 3 && now - samples_.front().at > 4s) samples_.pop_front();
    last_ = now;
    const Sample& oldest = samples_.front();
    const Sample& newest = samples_.back();
    if (samples_.size() < 2 || newest.at <= oldest.at) return 0;
    const double seconds = std::chrono::duration<double>(newest.at - oldest.at).count();
    return speed_to_u64(static_cast<double>(newest.done - oldest.done) / seconds);
}

Result<void> download_file(Runtime& runtime, const Settings& settings, const DownloadJob& job,
                           const DownloadProgressFn& progress) {
    if (!is_service_download_url(settings, job.url)) return fail(coded_error_owned("badPackage", job.url));

    std::error_code ec;
    if (job.dest.has_parent_path()) {
        std::filesystem::create_directories(job.dest.parent_path(), ec);
        if (ec) return fail(Error::from_code(ec));
    }
    const std::filesystem::path part = part_path_for(job.dest);
    std::uint64_t existing = 0;
    if (const auto sz = std::filesystem::file_size(part, ec); !ec) existing = sz;
    if (job.size != 0 && existing >= job.size) existing = 0;

    Sha256 hasher;
    if (existing > 0) {
        if (auto r = hash_file(part, hasher); !r) return r;
    }

    auto client = http_client_with_timeout(settings, std::chrono::seconds(3600), job.stall_timeout);
    if (!client) return fail(std::move(client.error()));
    std::vector<std::string> headers;
    if (existing > 0) headers.push_back("Range: bytes=" + std::to_string(existing) + "-");

    const auto pause_asked = [&] { return job.pause_flag && job.pause_flag->load(); };
    Stop stop = Stop::None;
    std::optional<Error> file_error;
    int fd = -1;
    std::uint64_t total = 1, done = 0, fresh = 0;
    Clock::time_point start{};
    std::optional<ProgressMeter> meter;
    std::optional<HashPipeline> pipeline;
    const auto report = [&](std::uint64_t speed) {
        if (progress) progress({job.step, job.name, done, total, speed, job.index, job.count});
    };

    HttpStreamHandlers handlers;
    // The part file is touched only once the status is known, so a refusal or an outage leaves
    // an existing part as it was; an empty body still creates or truncates it.
    handlers.on_status = [&](long status, std::optional<std::uint64_t> length) {
        if (status >= 400 && status <= 599) {
            stop = Stop::NotPublished;
            return false;
        }
        if (existing > 0 && status != 206) {
            existing = 0;
            hasher = Sha256();
        }
        total = job.size != 0 ? job.size : (length ? existing + *length : existing);
        if (total == 0) total = 1;
        auto opened = open_regular_file(part, O_WRONLY | O_CREAT | (existing > 0 ? O_APPEND : O_TRUNC), 0666);
        if (!opened) {
            file_error = std::move(opened.error());
            stop = Stop::FileError;
            return false;
        }
        fd = opened->release();
        done = existing;
        start = Clock::now();
        meter.emplace(start);
        pipeline.emplace(hasher);
        return true;
    };
    handlers.on_data = [&](const char* data, std::size_t n) {
        // A body longer than the expected size cannot pass the check: stop before it fills the disk.
        if (job.size != 0 && done + n > job.size) {
            stop = Stop::Oversize;
            return false;
        }
        pipeline->push(data, n);
        if (auto w = write_all(fd, std::string_view(data, n)); !w) {
            file_error = std::move(w.error());
            stop = Stop::FileError;
            return false;
        }
        done += n;
        fresh += n;
        // Written with write(2): nothing is buffered, so the part already holds the chunk.
        if (pause_asked()) {
            stop = Stop::Paused;
            return false;
        }
        if (job.limit > 0) {
            const auto wanted =
                std::chrono::duration<double>(static_cast<double>(fresh) / static_cast<double>(job.limit));
            const auto elapsed = Clock::now() - start;
            if (wanted > elapsed)
                runtime.sleep_for(std::chrono::duration_cast<Clock::duration>(wanted - elapsed), pause_asked);
            if (pause_asked()) {
                stop = Stop::Paused;
                return false;
            }
        }
        if (auto speed = meter->sample(Clock::now(), done)) report(*speed);
        return true;
    };

    // A pause also ends a transfer that receives nothing (a silent server, a dead connection).
    // Only a transfer that is just starting gets a moment for its first chunk, so that a pause
    // asked before the download still leaves that chunk in the part file.
    std::optional<Clock::time_point> asked_from;
    handlers.keep_going = [&] {
        const auto now = Clock::now();
        if (!asked_from) asked_from = now;
        if (!pause_asked()) return true;
        if (fresh == 0 && now - *asked_from < first_chunk_grace) return true;
        stop = Stop::Paused;
        return false;
    };

    auto transfer = client->get_streamed(job.url, headers, handlers);
    const auto close_part = [&]() -> Result<void> {
        if (fd < 0) return {};
        const int rc = ::close(fd);
        fd = -1;
        if (rc != 0) return fail(Error::from_errno(errno));
        return {};
    };
    const auto damaged = [&] {
        std::filesystem::remove(part, ec);
        return fail(coded_error_owned("damaged", lossy_utf8(job.dest.filename().string())));
    };

    switch (stop) {
    case Stop::NotPublished:
        return fail(not_published_error(job.dest.string()));
    case Stop::FileError:
        (void)close_part();
        return fail(std::move(*file_error));
    case Stop::Paused:
        if (auto r = close_part(); !r) return r;
        return fail(coded_error("paused", ""));
    case Stop::Oversize:
        (void)close_part();
        return damaged();
    case Stop::None:
        break;
    }
    if (!transfer) {
        (void)close_part();
        if (!client->status_arrived()) return fail(coded_error("offline", ""));
        return fail(std::move(transfer.error()));
    }
    if (fd < 0) return fail(coded_error("offline", "")); // no answer was ever read
    // Kept open past the rename, so that the digest is remembered for the installed file itself.
    const UniqueFd installed(::dup(fd));
    if (auto r = close_part(); !r) return r;
    report(0);

    pipeline->finish();
    const std::string digest = hasher.finish_hex();
    if ((job.size != 0 && done != job.size) || !same_digest(digest, job.sha256)) return damaged();
    std::filesystem::remove(job.dest, ec);
    std::filesystem::rename(part, job.dest, ec);
    if (ec) return fail(Error::from_code(ec).context("cannot write " + job.dest.string()));
    // The next status need not read the file it was just handed.
    if (installed) digest_cache().remember(installed.get(), digest);
    return {};
}

} // namespace vl
