#pragma once
// A full disk without root, and a folder on another file system.
//
// While a FileSizeLimit lives, no file of the process can grow past the limit (RLIMIT_FSIZE): a
// write beyond it fails with "File too large" as a write to a full disk fails, instead of ending
// the process with SIGXFSZ. The limit counts for every thread of the process.

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vl::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    // Restores the limit and the signal's handling as they were.
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit old_limit_ {};
    struct sigaction old_action_ {};
};

// A new folder on another file system than `near` (under /dev/shm), removed with its contents when
// this goes; none when the machine has no such file system, and `missing` says why.
class OtherFileSystemDir {
public:
    explicit OtherFileSystemDir(const std::filesystem::path& near);
    ~OtherFileSystemDir();
    OtherFileSystemDir(const OtherFileSystemDir&) = delete;
    OtherFileSystemDir& operator=(const OtherFileSystemDir&) = delete;

    explicit operator bool() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    const std::string& missing() const { return missing_; }

private:
    std::filesystem::path path_;
    std::string missing_;
};

} // namespace vl::test
