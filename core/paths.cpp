/*
 * Builds the launcher's folder paths, splits paths into components, and reads and writes whole
 * files. The folder functions only join names and create nothing, and normalize_path rebuilds its
 * result from what path_components parses. Both readers end in read_to_end, which takes over the
 * descriptor and closes it; both writers use write_all, which leaves closing to its caller. Failed
 * system calls are reported through errno, which is captured before a clean-up call can change it.
 */
#include "core/paths.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "core/text.hpp"

namespace vl {

std::filesystem::path launcher_dir(const std::filesystem::path& game) { return game / kLauncherDirName; }

std::filesystem::path patches_dir(const std::filesystem::path& game) {
    return launcher_dir(game) / "patches";
}

std::filesystem::path aside_files_dir(const std::filesystem::path& game) {
    return patches_dir(game) / "files";
}

std::filesystem::path download_dir(const std::filesystem::path& game) {
    return launcher_dir(game) / "download";
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would
    // end before it.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::vector<PathComponent> path_components(std::string_view path) {
    std::vector<PathComponent> out;
    size_t i = 0;
    const bool rooted = !path.empty() && path.front() == '/';
    if (rooted) {
        // One root stands for the whole run of leading slashes, which the loop below skips.
        out.push_back({PathComponent::Kind::Root, "/"});
        while (i < path.size() && path[i] == '/') ++i;
    }
    bool first = true;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        const std::string_view part = path.substr(i, j - i);
        // "./a/./b" gives ".", a, b, while "/./a" gives the root and a.
        if (part == ".") {
            // Only a relative path's leading "." is a component of its own.
            if (first && !rooted) out.push_back({PathComponent::Kind::CurDir, "."});
        } else if (part == "..") {
            out.push_back({PathComponent::Kind::ParentDir, ".."});
        } else if (!part.empty()) {
            out.push_back({PathComponent::Kind::Normal, std::string(part)});
        }
        if (!part.empty()) first = false;
        i = j + 1;
    }
    return out;
}

std::filesystem::path normalize_path(const std::filesystem::path& path, size_t count) {
    std::filesystem::path out;
    size_t named = 0;
    for (const auto& c : path_components(path.native())) {
        if (c.kind == PathComponent::Kind::Normal) {
            // Stops at the first named component beyond the limit, so anything after it is dropped
            // too: "/a/b/../c" with 2 gives "/a/b/..".
            if (named == count) break;
            ++named;
        }
        out /= c.text;
    }
    return out;
}

std::optional<std::string> component_name(const PathComponent& component) {
    if (component.kind != PathComponent::Kind::Normal) return std::nullopt;
    return lossy_utf8(component.text);
}

bool contains_name(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

namespace {

// Writes all of `bytes` to `fd`; 0 or the errno of the failed write.
int write_all(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so each round continues from what is already
        // done.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Reads `fd` to its end and closes it; more than `max_bytes` fails with "File too large".
Result<std::string> read_to_end(int fd, std::uintmax_t max_bytes) {
    // The error arrives by value, so the close cannot overwrite it.
    const auto failed = [fd](int err) {
        ::close(fd);
        return fail(Error::from_errno(err));
    };
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(errno);
        }
        // Subtracting avoids the overflow that adding could cause with the largest limit. It
        // cannot wrap, because out never grows past max_bytes: with a limit of 10 and 8 bytes
        // held, a read of 3 fails since 3 > 2.
        if (static_cast<std::uintmax_t>(n) > max_bytes - out.size()) return failed(EFBIG);
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

} // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(Error::from_errno(errno));
    return read_to_end(fd, std::numeric_limits<std::uintmax_t>::max());
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                      FinalLink links) {
    // O_NONBLOCK lets the open of a FIFO return without waiting for a writer. O_NOFOLLOW concerns
    // only the last component; links in parent folders are still followed.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == FinalLink::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return fail(Error::from_errno(errno));
    struct stat st {};
    // Checking the open descriptor rather than the path means the file examined is the one that is
    // read, even if the name is replaced meanwhile.
    const int stat_error = ::fstat(fd, &st) != 0 ? errno : 0;
    if (stat_error != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
        ::close(fd);
        if (stat_error != 0) return fail(Error::from_errno(stat_error));
        if (!S_ISREG(st.st_mode)) return fail(Error::io(std::errc::invalid_argument, "not a regular file"));
        return fail(Error::from_errno(EFBIG));
    }
    return read_to_end(fd, max_bytes);
}

Result<void> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    // O_TRUNC empties an existing file at once, so a later failure leaves it empty or partly
    // written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(Error::from_errno(errno));
    if (const int err = write_all(fd, bytes)) {
        ::close(fd);
        return fail(Error::from_errno(err));
    }
    // Close can still report a delayed write error, so its result decides success too.
    if (::close(fd) != 0) return fail(Error::from_errno(errno));
    return {};
}

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    // Being in the same folder keeps the rename within one file system. mkostemp replaces the six
    // X's in this buffer, so tmp then holds the real name.
    std::string tmp = path.native() + ".tmp-XXXXXX";
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return fail(Error::from_errno(errno));
    // For failures while the descriptor is open. The close and rename failures below unlink by
    // themselves, as the descriptor must not be closed twice.
    const auto give_up = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(Error::from_errno(err));
    };
    if (const int err = write_all(fd, bytes)) return give_up(err);
    // The data is flushed before the rename, so that a crash does not leave the final name on
    // contents that never reached the disk.
    if (::fsync(fd) != 0) return give_up(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return fail(Error::from_errno(err));
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return fail(Error::from_errno(err));
    }
    return {};
}

} // namespace vl
