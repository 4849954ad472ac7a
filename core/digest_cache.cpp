#include "core/digest_cache.hpp"

#include "core/file_io.hpp"
#include "core/sha256.hpp"

namespace vl {
namespace {

// A file changed less than this long ago may change again within the same tick of the file
// system's clock without moving its change time; such a digest is kept for the current pass only.
constexpr std::chrono::seconds kSettleTime{2};

thread_local DigestPass* current_pass = nullptr;

std::int64_t nanoseconds(const struct timespec& ts) {
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

FileIdentity FileIdentity::of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

DigestCache::DigestCache(std::size_t max_entries, Clock clock)
    : max_entries_(max_entries), clock_(std::move(clock)) {}

std::optional<std::string> DigestCache::sha256(const std::filesystem::path& path) {
    auto fd = open_regular_file(path);
    if (!fd) return std::nullopt;
    struct stat before;
    if (::fstat(fd->get(), &before) != 0) return std::nullopt;
    const FileIdentity identity = FileIdentity::of(before);
    if (current_pass) {
        if (auto it = current_pass->digests_.find(identity); it != current_pass->digests_.end())
            return it->second;
    }
    if (auto known = lookup(identity)) return known;

    Sha256 hasher;
    const auto read = read_chunks(fd->get(), [&](std::string_view piece) {
        hasher.update(piece);
        return true;
    });
    {
        std::lock_guard lock(mutex_);
        ++files_hashed_;
    }
    if (!read) return std::nullopt;
    std::string digest = hasher.finish_hex();
    // A file written while it was read gives bytes of neither version: report them this once,
    // remember nothing, and the next look reads the file again.
    struct stat after;
    if (::fstat(fd->get(), &after) != 0 || FileIdentity::of(after) != identity) return digest;
    if (current_pass) current_pass->digests_[identity] = digest;
    if (settled(identity)) store(identity, digest);
    return digest;
}

void DigestCache::remember(int fd, std::string_view digest) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    store(FileIdentity::of(st), std::string(digest));
}

std::uint64_t DigestCache::files_hashed() const {
    std::lock_guard lock(mutex_);
    return files_hashed_;
}

std::optional<std::string> DigestCache::lookup(const FileIdentity& identity) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find({identity.device, identity.inode});
    if (it == entries_.end()) return std::nullopt;
    if (it->second.identity != identity) {
        recent_.erase(it->second.age);
        entries_.erase(it);
        return std::nullopt;
    }
    recent_.splice(recent_.begin(), recent_, it->second.age);
    return it->second.digest;
}

void DigestCache::store(const FileIdentity& identity, std::string digest) {
    if (max_entries_ == 0) return;
    std::lock_guard lock(mutex_);
    const Key key{identity.device, identity.inode};
    if (auto it = entries_.find(key); it != entries_.end()) {
        it->second.identity = identity;
        it->second.digest = std::move(digest);
        recent_.splice(recent_.begin(), recent_, it->second.age);
        return;
    }
    while (entries_.size() >= max_entries_) {
        entries_.erase(recent_.back());
        recent_.pop_back();
    }
    recent_.push_front(key);
    entries_.emplace(key, Entry{identity, std::move(digest), recent_.begin()});
}

bool DigestCache::settled(const FileIdentity& identity) const {
    const auto now_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock_().time_since_epoch()).count();
    return identity.changed_ns <= now_ns - std::chrono::nanoseconds(kSettleTime).count();
}

DigestCache& digest_cache() {
    static DigestCache cache;
    return cache;
}

DigestPass::DigestPass() : outer_(current_pass) { current_pass = this; }
DigestPass::~DigestPass() { current_pass = outer_; }

} // namespace vl
