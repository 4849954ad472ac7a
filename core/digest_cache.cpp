#include "core/digest_cache.hpp"

#include <fcntl.h>

#include <algorithm>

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

std::size_t DigestCache::KeyHash::operator()(const Key& key) const {
    return std::hash<std::uint64_t>{}(key.inode * 0x9E3779B97F4A7C15u ^ key.device);
}

DigestCache::DigestCache(Clock clock) : clock_(std::move(clock)) {}

std::optional<std::string> DigestCache::sha256(const std::filesystem::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const FileIdentity identity = FileIdentity::of(st);
    DigestPass* pass = current_pass && &current_pass->cache_ == this ? current_pass : nullptr;
    if (pass) {
        if (auto it = pass->unsettled_.find(identity); it != pass->unsettled_.end()) return it->second;
    }
    if (auto known = lookup(identity)) return known;

    // `stat` said a regular file of this size. Opened without blocking and read no further than
    // that size, whatever may have taken its place since never holds the read up; the open file is
    // checked once it has been read, which spares two calls a file over checking it first.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return std::nullopt;
    Sha256 hasher;
    const auto read = read_chunks(
        fd.get(),
        [&](std::string_view piece) {
            hasher.update(piece);
            return true;
        },
        identity.size);
    {
        std::lock_guard lock(mutex_);
        ++files_hashed_;
    }
    if (!read) return std::nullopt;
    struct stat after;
    if (::fstat(fd.get(), &after) != 0 || !S_ISREG(after.st_mode)) return std::nullopt;
    std::string digest = hasher.finish_hex();
    // A file replaced since it was looked at, or written while it was read, gives bytes of neither
    // version: report them this once, remember nothing, and the next look reads the file again.
    if (FileIdentity::of(after) != identity) return digest;
    if (settled(identity))
        store(identity, digest);
    else if (pass)
        pass->unsettled_[identity] = digest;
    return digest;
}

void DigestCache::remember(int fd, std::string_view digest) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    store(FileIdentity::of(st), digest);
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
        entries_.erase(it);
        return std::nullopt;
    }
    it->second.used = pass_;
    return std::string(it->second.digest.data(), it->second.digest.size());
}

void DigestCache::store(const FileIdentity& identity, std::string_view digest) {
    if (digest.size() != std::tuple_size_v<Hex>) return;
    Entry entry{identity, {}, 0};
    std::copy(digest.begin(), digest.end(), entry.digest.begin());
    std::lock_guard lock(mutex_);
    entry.used = pass_;
    entries_.insert_or_assign({identity.device, identity.inode}, entry);
}

bool DigestCache::settled(const FileIdentity& identity) const {
    const auto now_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock_().time_since_epoch()).count();
    return identity.changed_ns <= now_ns - std::chrono::nanoseconds(kSettleTime).count();
}

std::uint64_t DigestCache::begin_pass() {
    std::lock_guard lock(mutex_);
    return ++pass_;
}

void DigestCache::forget_unused_since(std::uint64_t first) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& item) { return item.second.used < first; });
}

DigestCache& digest_cache() {
    static DigestCache cache;
    return cache;
}

DigestPass::DigestPass(DigestCache& cache) : cache_(cache), first_(cache.begin_pass()), outer_(current_pass) {
    current_pass = this;
}

DigestPass::~DigestPass() {
    current_pass = outer_;
    if (!outer_) cache_.forget_unused_since(first_);
}

} // namespace vl
