/*
 * Sets up two storage conditions for tests: a cap on file size for the process, and a temporary
 * folder whose device number differs from that of a given path. Constructors do the work and
 * destructors undo it. FileSizeLimit reports errors as test failures, while OtherFileSystemDir
 * leaves path_ empty and puts the reason in missing_.
 */
#include "tests/support/full_disk.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace vl::test {

namespace fs = std::filesystem;

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // The signal is ignored before the limit drops, and the destructor goes in reverse, so no
    // write meets the lowered limit with the old handling.
    if (::sigaction(SIGXFSZ, &ignore, &old_action_) != 0)
        ADD_FAILURE() << "sigaction: " << std::strerror(errno);
    if (::getrlimit(RLIMIT_FSIZE, &old_limit_) != 0) ADD_FAILURE() << "getrlimit: " << std::strerror(errno);
    struct rlimit limit = old_limit_;
    // Only the soft limit changes; lowering the hard one could not be undone without privileges.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ADD_FAILURE() << "setrlimit: " << std::strerror(errno);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_limit_);
    ::sigaction(SIGXFSZ, &old_action_, nullptr);
}

OtherFileSystemDir::OtherFileSystemDir(const fs::path& near) {
    const fs::path base = "/dev/shm";
    struct stat here {};
    struct stat there {};
    if (::stat(near.c_str(), &here) != 0 || ::stat(base.c_str(), &there) != 0) {
        missing_ = "no " + base.string() + " to hold a folder on another file system";
        return;
    }
    if (here.st_dev == there.st_dev) {
        missing_ = base.string() + " lies on the same file system as " + near.string();
        return;
    }
    // mkdtemp writes the final name over the X's, so it needs a string it may change.
    std::string name = (base / "vl-test-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
        missing_ = "cannot make a folder in " + base.string() + ": " + std::strerror(errno);
        return;
    }
    path_ = name;
}

OtherFileSystemDir::~OtherFileSystemDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing out of the destructor.
    if (!path_.empty()) fs::remove_all(path_, ec);
}

} // namespace vl::test
