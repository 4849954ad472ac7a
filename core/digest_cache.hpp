#pragma once
// SHA-256 digests of files, remembered in memory while a file stays the same.
//
// The status asks for the digests of every patch each time the page wants it (at start, on every
// focus, after every run); hashing several GiB each time costs seconds. A file is known by its
// identity: device, inode, size, and modification and change times in nanoseconds. Any write or
// rename moves the change time, which no program can set back (unlike the modification time), so
// a digest is served only for the very bytes it was taken from. Nothing is written to disk: the
// memory dies with the process.

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

    explicit DigestCache(std::size_t max_entries = 4096, Clock clock = std::chrono::system_clock::now);

    // The digest (lower-case hex) of the regular file at `path` (a link to one is followed); none
    // when it cannot be opened or read or is no regular file.
    std::optional<std::string> sha256(const std::filesystem::path& path);
    // Records that the regular file open at `fd` holds bytes whose digest is `digest`: the caller
    // has just written and checked them itself.
    void remember(int fd, std::string_view digest);
    // How many files were read and hashed so far.
    std::uint64_t files_hashed() const;

private:
    using Key = std::pair<std::uint64_t, std::uint64_t>; // device, inode
    struct Entry {
        FileIdentity identity;
        std::string digest;
        std::list<Key>::iterator age;
    };

    std::optional<std::string> lookup(const FileIdentity& identity);
    void store(const FileIdentity& identity, std::string digest);
    bool settled(const FileIdentity& identity) const;

    const std::size_t max_entries_;
    const Clock clock_;
    mutable std::mutex mutex_;
    std::map<Key, Entry> entries_;
    std::list<Key> recent_; // most recently used first
    std::uint64_t files_hashed_ = 0;
};

// The process's cache.
DigestCache& digest_cache();

// One pass over the game folder (one status): while it lives, on this thread, each file whose
// identity stays the same is hashed at most once, even one changed so recently that the cache
// cannot keep its digest yet.
class DigestPass {
public:
    DigestPass();
    ~DigestPass();
    DigestPass(const DigestPass&) = delete;
    DigestPass& operator=(const DigestPass&) = delete;

private:
    friend class DigestCache;
    std::map<FileIdentity, std::string> digests_;
    DigestPass* outer_;
};

} // namespace vl
