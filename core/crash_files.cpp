/*
 * Finds recent crash reports in a folder, reads them up to a size cap and masks values on labelled
 * lines. The folder walk hands each entry to one filter, which checks name, file type and age
 * before pairing the report with its dump. Reading and sizing take a path and check the file type
 * afresh, since the file may have changed after the listing. No state is kept between calls.
 */
#include "core/crash_files.hpp"

#include <sys/stat.h>

#include "core/file_io.hpp"
#include "core/text.hpp"

namespace vl {
namespace {

// Describes the entry itself, so a link fails the S_ISREG checks made on the result, whatever it
// points to.
std::optional<struct stat> lstat_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

} // namespace

std::optional<CrashCandidate> crash_candidate(std::chrono::system_clock::time_point now,
                                              const std::filesystem::directory_entry& entry) {
    const std::string name = lossy_utf8(entry.path().filename().native());
    const std::string lower = ascii_lower(name);
    // Tested before lstat, so entries with other names cost no system call.
    if (!lower.ends_with("error.txt") && !lower.ends_with("crash.txt")) return std::nullopt;

    const auto st = lstat_of(entry.path());
    if (!st || !S_ISREG(st->st_mode)) return std::nullopt;
    const auto modified = modified_time(*st);
    // A report exactly 604800 seconds old still passes, and so does one dated in the future, whose
    // age is negative.
    if (now - modified > kCrashAgeLimit) return std::nullopt;

    CrashCandidate c;
    c.modified = modified;
    // The suffix test guarantees at least nine characters. The cut is made on the original
    // spelling, so "My Crash.TXT" gives "My Crash".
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
    // An error while advancing ends the walk, and the candidates found so far are still returned.
    for (; !ec && it != end; it.increment(ec))
        if (auto c = crash_candidate(now, *it)) out.push_back(std::move(*c));
    return out;
}

Result<std::string> read_crash_file(const std::filesystem::path& path, std::size_t max_bytes) {
    return read_file_head(path, max_bytes, FinalLink::Refuse);
}

std::optional<std::uintmax_t> crash_file_size(const std::filesystem::path& path) {
    const auto st = lstat_of(path);
    if (!st || !S_ISREG(st->st_mode)) return std::nullopt;
    return static_cast<std::uintmax_t>(st->st_size);
}

std::optional<std::string> mask_line_value(std::string_view line, std::string_view label) {
    if (!line.starts_with(label)) return std::nullopt;
    // With the label "Account:", the line "Account: bob\r\n" becomes "Account: ***\r\n". An empty
    // value is masked too.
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
