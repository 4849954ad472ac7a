#include "core/crash_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/text.hpp"

namespace vl {
namespace {

std::optional<struct stat> lstat_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

std::chrono::system_clock::time_point mtime_of(const struct stat& st) {
    using namespace std::chrono;
    return system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
}

} // namespace

std::optional<CrashCandidate> crash_candidate(std::chrono::system_clock::time_point now,
                                              const std::filesystem::directory_entry& entry) {
    const std::string name = lossy_utf8(entry.path().filename().native());
    const std::string lower = ascii_lower(name);
    if (!lower.ends_with("error.txt") && !lower.ends_with("crash.txt")) return std::nullopt;

    const auto st = lstat_of(entry.path());
    if (!st || !S_ISREG(st->st_mode)) return std::nullopt;
    const auto modified = mtime_of(*st);
    if (now - modified > kCrashAgeLimit) return std::nullopt;

    CrashCandidate c;
    c.modified = modified;
    c.id = name.substr(0, name.size() - 4);
    c.path = entry.path();
    std::filesystem::path dump = entry.path();
    dump.replace_extension("dmp");
    if (const auto dst = lstat_of(dump); dst && S_ISREG(dst->st_mode)) c.dump = std::move(dump);
    return c;
}

std::vector<CrashCandidate> recent_crash_files(const std::filesystem::path& folder,
                                               std::chrono::system_clock::time_point now) {
    std::vector<CrashCandidate> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (auto c = crash_candidate(now, *it)) out.push_back(std::move(*c));
    return out;
}

Result<std::string> read_crash_file(const std::filesystem::path& path, std::size_t max_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(Error::from_errno(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(Error::from_errno(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(Error::io(std::errc::invalid_argument, "not a regular file"));
    }
    std::string out;
    char buf[65536];
    while (out.size() < max_bytes) {
        const std::size_t want = std::min(sizeof buf, max_bytes - out.size());
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return fail(Error::from_errno(err));
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::optional<std::uintmax_t> crash_file_size(const std::filesystem::path& path) {
    const auto st = lstat_of(path);
    if (!st || !S_ISREG(st->st_mode)) return std::nullopt;
    return static_cast<std::uintmax_t>(st->st_size);
}

std::optional<std::string> mask_line_value(std::string_view line, std::string_view label) {
    if (!line.starts_with(label)) return std::nullopt;
    std::size_t i = label.size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string out(line.substr(0, i));
    out += "***";
    if (line.ends_with("\r\n"))
        out += "\r\n";
    else if (line.ends_with('\n'))
        out += '\n';
    return out;
}

} // namespace vl
