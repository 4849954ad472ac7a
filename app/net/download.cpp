#include "app/net/download.hpp"

#include "app/net/endpoints.hpp"
#include "app/net/http_client.hpp"
#include "core/file_io.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace vl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a download that has received nothing yet may wait, once paused, for the server's answer
// (a busy machine or a slow handshake may hold it), then for the first chunk that follows it.
constexpr auto answer_grace = 5s;
constexpr auto first_chunk_grace = 350ms;
// How long received bytes may wait in a partly filled buffer before they go to the part file.
constexpr auto flush_age = 20ms;

// Writes the body to the part file and hashes it, each on a thread of its own, so that receiving,
// writing and hashing overlap and the receiving thread only copies each piece once. The pieces are
// gathered into a ring of fixed buffers that both threads take in order; a buffer is filled again
// only once both are done with it, so memory stays at the ring whatever the file's size, and a
// receiver that outruns the disk or the hash waits for them.
class BodyPipeline {
public:
    BodyPipeline(int fd, Sha256& hasher)
        : fd_(fd), hasher_(hasher), ring_(new char[ring_count * buffer_size]) {
        writer_ = std::thread([this] { consume(wrote_, [this](std::string_view bytes) { write(bytes); }); });
        try {
            hasher_thread_ =
                std::thread([this] { consume(hashed_, [this](std::string_view b) { hasher_.update(b); }); });
        } catch (...) {
            stop();
            throw;
        }
    }
    ~BodyPipeline() { stop(); }
    BodyPipeline(const BodyPipeline&) = delete;
    BodyPipeline& operator=(const BodyPipeline&) = delete;

    // Copies a piece into the ring, waiting while every buffer is still in use.
    void push(const char* data, std::size_t n) {
        while (n > 0) {
            if (fill_ == 0) {
                std::unique_lock lock(mutex_);
                taken_.wait(lock, [this] { return produced_ - std::min(wrote_, hashed_) < ring_count; });
                filled_at_ = Clock::now();
            }
            const std::size_t take = std::min(n, buffer_size - fill_);
            std::memcpy(current() + fill_, data, take);
            fill_ += take;
            data += take;
            n -= take;
            if (fill_ == buffer_size) hand_over();
        }
    }

    // Hands over a partly filled buffer once its first byte waited `age`, so that the part file
    // keeps up with a slow transfer.
    void flush_older_than(Clock::duration age, Clock::time_point now) {
        if (fill_ > 0 && now - filled_at_ >= age) hand_over();
    }

    // Hands over the rest and waits until every byte pushed is written and hashed; the write's
    // error, if one failed (the bytes after it are not written).
    Result<void> finish() {
        if (fill_ > 0) hand_over();
        std::unique_lock lock(mutex_);
        taken_.wait(lock, [this] { return wrote_ == produced_ && hashed_ == produced_; });
        if (write_error_) return fail(std::move(*write_error_));
        return {};
    }

    bool write_failed() const { return write_failed_.load(std::memory_order_relaxed); }

private:
    static constexpr std::size_t buffer_size = 512u << 10;
    static constexpr std::uint64_t ring_count = 8;

    char* current() { return ring_.get() + (produced_ % ring_count) * buffer_size; }

    void hand_over() {
        {
            std::lock_guard lock(mutex_);
            sizes_[produced_ % ring_count] = fill_;
            ++produced_;
        }
        handed_.notify_all();
        fill_ = 0;
    }

    template <class Work>
    void consume(std::uint64_t& taken, Work work) {
        std::unique_lock lock(mutex_);
        for (;;) {
            handed_.wait(lock, [&] { return taken < produced_ || closing_; });
            if (taken == produced_) return;
            const std::size_t slot = taken % ring_count;
            const std::string_view bytes(ring_.get() + slot * buffer_size, sizes_[slot]);
            lock.unlock();
            work(bytes);
            lock.lock();
            ++taken;
            taken_.notify_one();
        }
    }

    // After a failed write nothing more is written, so the part holds a prefix of the body.
    void write(std::string_view bytes) {
        if (write_failed()) return;
        if (auto w = write_all(fd_, bytes); !w) {
            std::lock_guard lock(mutex_);
            write_error_ = std::move(w.error());
            write_failed_ = true;
        }
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        handed_.notify_all();
        if (writer_.joinable()) writer_.join();
        if (hasher_thread_.joinable()) hasher_thread_.join();
    }

    const int fd_;
    Sha256& hasher_;
    const std::unique_ptr<char[]> ring_;
    // The receiving thread's own: how full the buffer being filled is, and since when.
    std::size_t fill_ = 0;
    Clock::time_point filled_at_;

    std::mutex mutex_;
    // Two conditions, so that the writer and the hasher never wake each other.
    std::condition_variable handed_; // a buffer was handed over, or the pipeline closes
    std::condition_variable taken_;  // a thread is done with a buffer
    std::size_t sizes_[ring_count] = {};
    std::uint64_t produced_ = 0; // buffers handed over
    std::uint64_t wrote_ = 0;    // of those, buffers the writer is done with
    std::uint64_t hashed_ = 0;   // and the hasher
    bool closing_ = false;
    std::optional<Error> write_error_;
    std::atomic<bool> write_failed_{false};
    std::thread writer_;
    std::thread hasher_thread_;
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
    std::uint64_t total = 1, received = 0, fresh = 0;
    Clock::time_point start{};
    std::optional<ProgressMeter> meter;
    std::optional<BodyPipeline> pipeline;
    const auto report = [&](std::uint64_t speed) {
        if (progress) progress({job.step, job.name, received, total, speed, job.index, job.count});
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
        received = existing;
        start = Clock::now();
        meter.emplace(start);
        pipeline.emplace(fd, hasher);
        return true;
    };
    handlers.on_data = [&](const char* data, std::size_t n) {
        // A body longer than the expected size cannot pass the check: stop before it fills the disk.
        if (job.size != 0 && received + n > job.size) {
            stop = Stop::Oversize;
            return false;
        }
        pipeline->push(data, n);
        received += n;
        fresh += n;
        if (pipeline->write_failed()) {
            stop = Stop::FileError;
            return false;
        }
        // Every byte taken is written before the download returns, so a pause keeps the chunk.
        if (pause_asked()) {
            stop = Stop::Paused;
            return false;
        }
        if (job.limit > 0) {
            const auto wanted =
                std::chrono::duration<double>(static_cast<double>(fresh) / static_cast<double>(job.limit));
            const auto elapsed = Clock::now() - start;
            if (wanted > elapsed) {
                // The wait is idle time: the part file need not lag behind it.
                pipeline->flush_older_than(Clock::duration::zero(), Clock::now());
                runtime.sleep_for(std::chrono::duration_cast<Clock::duration>(wanted - elapsed), pause_asked);
            }
            if (pause_asked()) {
                stop = Stop::Paused;
                return false;
            }
        }
        const auto now = Clock::now();
        pipeline->flush_older_than(flush_age, now);
        if (auto speed = meter->sample(now, received)) report(*speed);
        return true;
    };

    // A pause also ends a transfer that receives nothing (a silent server, a dead connection).
    // Only a transfer that is just starting gets a moment for its first chunk, so that a pause
    // asked before the download still leaves that chunk in the part file. The moment counts from
    // the server's answer, not from the request: how long the connection takes to be made depends
    // on the machine, the first chunk comes with the answer.
    std::optional<Clock::time_point> requested;
    handlers.keep_going = [&] {
        const auto now = Clock::now();
        if (pipeline) pipeline->flush_older_than(flush_age, now);
        if (!requested) requested = now;
        if (!pause_asked()) return true;
        if (fresh == 0 && (pipeline ? now - start < first_chunk_grace : now - *requested < answer_grace))
            return true;
        stop = Stop::Paused;
        return false;
    };

    auto transfer = client->get_streamed(job.url, headers, handlers);
    // Whatever ended the transfer, every byte taken reaches the part file (or the write failed).
    Result<void> wrote;
    if (pipeline) wrote = pipeline->finish();
    if (!wrote && stop != Stop::NotPublished) {
        stop = Stop::FileError;
        file_error = std::move(wrote.error());
    }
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
    if (auto r = close_part(); !r) return r;
    report(0);

    const std::string digest = hasher.finish_hex();
    if ((job.size != 0 && received != job.size) || !same_digest(digest, job.sha256)) return damaged();
    // The rename replaces an earlier download in one step.
    std::filesystem::rename(part, job.dest, ec);
    if (ec) return fail(Error::from_code(ec).context("cannot write " + job.dest.string()));
    return {};
}

} // namespace vl
