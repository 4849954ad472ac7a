#pragma once
// File access shared by the whole launcher: one descriptor holder, one way to open a file that
// must be a regular one, one read loop, one whole write and one replacement through a temporary
// file.
//
// Files of the game folder are outside input: a FIFO or a device in place of `Config.wtf` or a
// patch would block a plain open or read for ever, so they are opened without blocking and refused
// unless they are regular files. A link to a regular file is followed (players link `Data` to
// another disk).

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace vl {

// Owns one file descriptor and closes it when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release();
    // Closes the held descriptor (if any) and holds `fd` instead.
    void reset(int fd = -1);
    // Closes now and reports the failure: a write may surface only when its file is closed.
    Result<void> close();

private:
    int fd_ = -1;
};

// Whether the last component of a path may be a symbolic link to the file.
enum class FinalLink { Follow, Refuse };

// Opens `path` with `flags` (O_RDONLY, or O_WRONLY with O_CREAT and the like, `mode` for a new
// file) only when it is a regular file: the open never waits on a FIFO or a device, and anything
// but a regular file is refused with the error "not a regular file".
Result<UniqueFd> open_regular_file(const std::filesystem::path& path, int flags = 0, mode_t mode = 0,
                                   FinalLink links = FinalLink::Follow);

inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// Reads `fd` to its end, or until `limit` bytes were read, handing every piece to `sink` in order;
// `sink` returns false when it needs no more.
Result<void> read_chunks(int fd, const std::function<bool(std::string_view)>& sink,
                         std::size_t limit = kNoLimit);
// The bytes of `fd` up to its end or `limit`.
Result<std::string> read_all(int fd, std::size_t limit = kNoLimit);

// The first `limit` bytes (all by default) of a regular file; the error is the operating system's,
// or "not a regular file".
Result<std::string> read_file_head(const std::filesystem::path& path, std::size_t limit = kNoLimit,
                                   FinalLink links = FinalLink::Follow);
// The whole of a regular file.
inline Result<std::string> read_whole_file(const std::filesystem::path& path) { return read_file_head(path); }
// The whole of a regular file that holds at most `max_bytes`: a larger one fails with "File too
// large" before anything is read, and so does one that grew past the limit while it was read.
Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes,
                                      FinalLink links = FinalLink::Refuse);

// Writes all of `bytes` to `fd`; the error is the operating system's.
Result<void> write_all(int fd, std::string_view bytes);

// Creates or truncates the regular file `path` and writes `bytes` in place (no folder is created),
// so a kill or a full disk may leave it half written: only for the empty marker of a completed
// setup. Every file with contents to keep goes through replace_file.
Result<void> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// Writes the new contents of a file being replaced into the descriptor of its temporary file.
using FileFiller = std::function<Result<void>(int fd)>;

// Replaces `path` without ever leaving half a file: `fill` writes the new contents into a temporary
// file in the same folder, which is synced and renamed over the file, then the folder is synced.
// With FinalLink::Follow a link is followed so that its target is replaced and the link kept; with
// FinalLink::Refuse whatever stands at `path`, a link too, is replaced. The new file gets `mode`,
// or else the mode of the file it replaces (0666 less the creation mask for a new one). A temporary
// file that an earlier, interrupted replacement of the same file left behind is removed first, and
// a replacement that fails removes its own. The folder must exist; the error is the operating
// system's, unchanged.
Result<void> replace_file_with(const std::filesystem::path& path, const FileFiller& fill,
                               std::optional<mode_t> mode = std::nullopt,
                               FinalLink links = FinalLink::Follow);
// replace_file_with for contents held in memory.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes,
                          std::optional<mode_t> mode = std::nullopt);
// replace_file_with for a copy of the regular file `from`, which gives the copy its mode.
Result<void> copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to,
                            FinalLink links = FinalLink::Follow);
// Puts the file `from` in the place of `to`, replacing whatever stands there (a link is not
// followed), and the old file stays until the new one is whole: a rename, or where the rename
// cannot be done (`to` on another file system) a copy by copy_file_over, after which `from` is
// still there. On failure the error is the copy's.
Result<void> move_file_over(const std::filesystem::path& from, const std::filesystem::path& to);

// A file's modification time as a point of the system clock.
std::chrono::system_clock::time_point modified_time(const struct stat& st);

} // namespace vl
