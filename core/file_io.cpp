/*
 * Opens, reads, writes and replaces files through owned descriptors, reporting failures as Result
 * values. Opening goes through one function that accepts regular files only, and reading through
 * one chunk loop that the other readers build on. Replacement writes a temporary file beside the
 * target, syncs it and renames it over the target, so the old content stays until the new is
 * complete. Copying feeds the chunk loop into that same replacement, and moving falls back to
 * copying when a rename fails.
 */
#include "core/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

namespace vl {
namespace fs = std::filesystem;

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // The descriptor held here is closed first, and the other object is left with -1, so one owner
    // remains.
    if (this != &other) reset(other.release());
    return *this;
}

int UniqueFd::release() { return std::exchange(fd_, -1); }

void UniqueFd::reset(int fd) {
    // The result of this close is dropped. Code that has written data calls close() instead, to
    // learn of a late write error.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

Result<void> UniqueFd::close() {
    if (fd_ < 0) return {};
    // The member is cleared before the result is known, so a failed close is not repeated on a
    // number that may by then belong to another file.
    const int rc = ::close(std::exchange(fd_, -1));
    if (rc != 0) return fail(Error::from_errno(errno));
    return {};
}

namespace {

Error not_regular() { return Error::io(std::errc::invalid_argument, "not a regular file"); }

} // namespace

Result<UniqueFd> open_regular_file(const fs::path& path, int flags, mode_t mode, FinalLink links) {
    flags |= O_NONBLOCK | O_CLOEXEC;
    // This concerns the last part of the path; links among the folders before it are still
    // followed.
    if (links == FinalLink::Refuse) flags |= O_NOFOLLOW;
    UniqueFd fd(::open(path.c_str(), flags, mode));
    // A FIFO opened for writing without a reader is refused by the open itself.
    if (!fd && errno == ENXIO) return fail(not_regular());
    if (!fd) return fail(Error::from_errno(errno));
    struct stat st {};
    // Asks the open descriptor and not the path, so the answer is about the very file that was
    // opened, even if the name has since been given to another.
    if (::fstat(fd.get(), &st) != 0) return fail(Error::from_errno(errno));
    if (!S_ISREG(st.st_mode)) return fail(not_regular());
    // O_NONBLOCK changes nothing for a regular file; it only kept the open from waiting.
    return fd;
}

Result<void> read_chunks(int fd, const std::function<bool(std::string_view)>& sink, std::size_t limit) {
    char buf[65536];
    std::size_t total = 0;
    while (total < limit) {
        // Never asks for more than what is left: with a limit of 100000, a full first read of
        // 65536 leaves 34464 for the next. A limit of 0 reads nothing.
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - total));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Error::from_errno(errno));
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
        // A sink that returns false ends the loop with success, so a caller that stops because of
        // its own failure must keep that failure itself, as copy_file_over does.
        if (!sink(std::string_view(buf, static_cast<std::size_t>(n)))) break;
    }
    return {};
}

Result<std::string> read_all(int fd, std::size_t limit) {
    std::string out;
    if (auto r = read_chunks(
            fd,
            [&](std::string_view piece) {
                out.append(piece);
                return true;
            },
            limit);
        !r)
        return fail(std::move(r.error()));
    return out;
}

Result<std::string> read_file_head(const fs::path& path, std::size_t limit, FinalLink links) {
    auto fd = open_regular_file(path, O_RDONLY, 0, links);
    if (!fd) return fail(std::move(fd.error()));
    // A longer file is cut at the limit without an error, unlike in read_regular_file.
    return read_all(fd->get(), limit);
}

Result<std::string> read_regular_file(const fs::path& path, std::size_t max_bytes, FinalLink links) {
    auto fd = open_regular_file(path, O_RDONLY, 0, links);
    if (!fd) return fail(std::move(fd.error()));
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) return fail(Error::from_errno(errno));
    // Refuses a file already too large before reading any of it.
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return fail(Error::from_errno(EFBIG));
    // The extra byte shows whether the file grew after the size check. With a maximum of 10, a
    // file that has grown to 12 yields 11 bytes and is refused, while exactly 10 pass. kNoLimit is
    // handed on without adding to it.
    auto bytes = read_all(fd->get(), max_bytes == kNoLimit ? kNoLimit : max_bytes + 1);
    if (bytes && bytes->size() > max_bytes) return fail(Error::from_errno(EFBIG));
    return bytes;
}

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Error::from_errno(errno));
        }
        // A write may take only part of the bytes: if 4 of 10 are taken, the next round offers the
        // remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> write_whole_file(const fs::path& path, std::string_view bytes) {
    // Truncates the file in place, so a failure later on leaves it short. Use replace_file where
    // the old content must survive.
    auto fd = open_regular_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!fd) return fail(std::move(fd.error()));
    if (auto w = write_all(fd->get(), bytes); !w) return w;
    return fd->close();
}

namespace {

constexpr std::string_view kTempMark = ".tmp-";
// Its length is also how many characters create_temp overwrites and how many remove_stale_temps
// expects after the mark, so the three must agree.
constexpr std::string_view kTempTemplate = "XXXXXX";

// The file a path names once every link on the way is followed; the path itself when it does not
// exist yet (or is a dangling link, which is then replaced by a file).
fs::path final_target(const fs::path& path) {
    std::error_code ec;
    const fs::path target = fs::canonical(path, ec);
    return ec ? path : target;
}

// Removes what an interrupted replacement of `target` left: "<name>.tmp-XXXXXX" beside it.
void remove_stale_temps(const fs::path& target) {
    const std::string prefix = target.filename().native() + std::string(kTempMark);
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path().empty() ? "." : target.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        // Both length and prefix must fit. For "Config.wtf" that means 10 + 5 + 6 = 21 characters,
        // so a longer name that merely starts alike is left alone.
        if (name.size() == prefix.size() + kTempTemplate.size() && name.starts_with(prefix))
            ::unlink(it->path().c_str());
    }
}

// Creates a new file named `name` with its last six characters made unique, mode 0666 less the
// creation mask (as a file made in its place would get).
UniqueFd create_temp(std::string& name) {
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = name.size() - kTempTemplate.size(); i < name.size(); ++i)
            name[i] = kLetters[random() % kLetters.size()];
        // O_EXCL makes the open fail when the name exists, so no existing file is overwritten.
        // Only that failure leads to another name; for others the caller reads errno.
        UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd || errno != EEXIST) return fd;
    }
    return UniqueFd();
}

Result<void> sync_folder(const fs::path& folder) {
    // A bare file name has an empty parent path, which stands for the current folder.
    UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return fail(Error::from_errno(errno));
    // Some file systems cannot sync a folder; the rename itself has happened.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return fail(Error::from_errno(errno));
    return {};
}

} // namespace

Result<void> replace_file_with(const fs::path& path, const FileFiller& fill, std::optional<mode_t> mode,
                               FinalLink links) {
    // Renaming onto a link would replace the link itself, so to keep it the target is resolved
    // first, and the temporary file goes beside the real file.
    const fs::path target = links == FinalLink::Follow ? final_target(path) : path;
    remove_stale_temps(target);
    // Without a given mode the existing file's permission bits carry over. If there is no such
    // file, the temporary file keeps the mode it was created with.
    if (struct stat st{}; !mode && ::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    std::string tmp = target.native() + std::string(kTempMark) + std::string(kTempTemplate);
    UniqueFd fd = create_temp(tmp);
    if (!fd) return fail(Error::from_errno(errno));
    // A full disk must not leave the half written copy beside the file it was to replace.
    const auto give_up = [&](Error e) {
        // The error is built before this runs, so closing and unlinking cannot change the errno it
        // reports.
        fd.reset();
        ::unlink(tmp.c_str());
        return fail(std::move(e));
    };
    if (auto w = fill(fd.get()); !w) return give_up(std::move(w.error()));
    // Set explicitly because the mode passed to open is reduced by the creation mask.
    if (mode && ::fchmod(fd.get(), *mode) != 0) return give_up(Error::from_errno(errno));
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on incomplete content.
    if (::fsync(fd.get()) != 0) return give_up(Error::from_errno(errno));
    if (auto c = fd.close(); !c) return give_up(std::move(c.error()));
    if (::rename(tmp.c_str(), target.c_str()) != 0) return give_up(Error::from_errno(errno));
    // By now the new file is in place, so an error from here does not mean that the old content is
    // still there.
    return sync_folder(target.parent_path());
}

Result<void> replace_file(const fs::path& path, std::string_view bytes, std::optional<mode_t> mode) {
    const auto write = [bytes](int fd) { return write_all(fd, bytes); };
    return replace_file_with(path, write, mode);
}

Result<void> copy_file_over(const fs::path& from, const fs::path& to, FinalLink links) {
    auto source = open_regular_file(from, O_RDONLY);
    if (!source) return fail(std::move(source.error()));
    struct stat st {};
    if (::fstat(source->get(), &st) != 0) return fail(Error::from_errno(errno));
    const auto copy = [&](int fd) -> Result<void> {
        Result<void> written;
        auto reading = read_chunks(source->get(), [&](std::string_view piece) {
            written = write_all(fd, piece);
            return written.has_value();
        });
        // The write error comes first, because read_chunks reports success when the sink stops it.
        // For an empty source the sink is never called, and written keeps its initial success.
        if (!written) return written;
        return reading;
    };
    // The source's permission bits are passed on, so those of a file already at the destination
    // are not kept.
    return replace_file_with(to, copy, st.st_mode & 07777, links);
}

Result<void> move_file_over(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    // Reached after any failed rename, for instance between two file systems. Refuse makes the
    // copy replace a link at the destination, as the rename would have done.
    return copy_file_over(from, to, FinalLink::Refuse);
}

std::chrono::system_clock::time_point modified_time(const struct stat& st) {
    using namespace std::chrono;
    return system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
}

} // namespace vl
