#pragma once
// SHA-256 digests of files, remembered in memory while a file stays the same.
//
// The status asks for the digests of every patch and managed file each time the page wants it (at
// start, on every focus, after every run); hashing several GiB, or tens of thousands of small
// files, each time costs seconds. A file is known by its identity: device, inode, size, and
// modification and change times in nanoseconds. Any write or rename moves the change time, which
// no program can set back (unlike the modification time), so a digest is served only for the very
// bytes it was taken from. Nothing is written to disk: the memory dies with the process.
//
// The cache keeps what the last pass over the game folder (one status) looked at, however many
// files that is, and what was looked at or remembered since that pass began; the end of a pass
// forgets the rest. A status asks for its files in the same order every time, so any fixed bound
// smaller than the folder would forget each digest just before it is asked for again.

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vl {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;

    static FileIdentity of(const struct stat& st);
    auto operator<=>(const FileIdentity&) const = default;
};

class DigestCache {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit DigestCache(Clock clock = std::chrono::system_clock::now);

    // The digest (lower-case hex) of the regular file at `path` (a link to one is followed); none
    // when it cannot be opened or read or is no regular file. A file the cache knows costs one
    // `stat` and is not opened.
    std::optional<std::string> sha256(const std::filesystem::path& path);
    // Records that the regular file open at `fd` holds bytes whose digest is `digest`: the caller
    // has just written and checked them itself.
    void remember(int fd, std::string_view digest);
    // How many files were read and hashed so far.
    std::uint64_t files_hashed() const;

private:
    friend class DigestPass;
    using Hex = std::array<char, 64>;
    struct Key {
        std::uint64_t device;
        std::uint64_t inode;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Entry {
        FileIdentity identity;
        Hex digest;
        std::uint64_t used; // the pass that last looked at it
    };

    std::optional<std::string> lookup(const FileIdentity& identity);
    void store(const FileIdentity& identity, std::string_view digest);
    bool settled(const FileIdentity& identity) const;
    // Starts a pass: gives its number.
    std::uint64_t begin_pass();
    // Forgets every digest not looked at, stored or remembered since pass `first` began.
    void forget_unused_since(std::uint64_t first);

    const Clock clock_;
    mutable std::mutex mutex_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    std::uint64_t pass_ = 0;
    std::uint64_t files_hashed_ = 0;
};

// The process's cache.
DigestCache& digest_cache();

// One pass over the game folder (one status): while it lives, on this thread, each file whose
// identity stays the same is hashed at most once, even one changed so recently that the cache
// cannot keep its digest yet. When the outermost pass ends, `cache` forgets the files that were
// not looked at since it began.
class DigestPass {
public:
    explicit DigestPass(DigestCache& cache = digest_cache());
    ~DigestPass();
    DigestPass(const DigestPass&) = delete;
    DigestPass& operator=(const DigestPass&) = delete;

private:
    friend class DigestCache;
    DigestCache& cache_;
    std::uint64_t first_;
    std::map<FileIdentity, std::string> unsettled_; // digests the cache may not keep yet
    DigestPass* outer_;
};

} // namespace vl
