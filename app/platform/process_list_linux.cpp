#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "app/platform/process_list.hpp"
#include "core/file_io.hpp"

namespace vl {
namespace {

// A command line's entries are bounded by the kernel's argument limit; names are 16 bytes at most.
constexpr size_t kReadCap = 256 * 1024;

// Reads from `path` until `enough` says the bytes so far suffice, end of file, or the cap.
template <class Enough>
bool read_prefix(const std::string& path, std::string& out, Enough enough) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    // What was read before a failure still counts: a process may end while it is read.
    (void)read_chunks(
        fd.get(),
        [&](std::string_view piece) {
            out.append(piece);
            return !enough(out);
        },
        kReadCap);
    return true;
}

bool all_digits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

class ProcProcessSource final : public ProcessSource {
public:
    explicit ProcProcessSource(std::string root) : root_(std::move(root)) {}

    std::vector<ProcessInfo> refresh() override {
        std::vector<ProcessInfo> processes;
        DIR* dir = ::opendir(root_.c_str());
        if (!dir) return processes;
        while (const dirent* entry = ::readdir(dir)) {
            if (!all_digits(entry->d_name)) continue;
            const std::string base = root_ + "/" + entry->d_name + "/";
            ProcessInfo info;
            // A process that ended between the listing and these reads is simply left out.
            if (!read_prefix(base + "comm", info.name, [](const std::string&) { return false; })) continue;
            if (!info.name.empty() && info.name.back() == '\n') info.name.pop_back();
            std::string cmdline;
            read_prefix(base + "cmdline", cmdline, [](const std::string& s) {
                size_t nuls = 0;
                for (char c : s) nuls += c == '\0';
                return nuls >= kCommandEntries;
            });
            size_t at = 0;
            while (at < cmdline.size() && info.command.size() < kCommandEntries) {
                size_t end = cmdline.find('\0', at);
                if (end == std::string::npos) end = cmdline.size();
                info.command.emplace_back(cmdline, at, end - at);
                at = end + 1;
            }
            processes.push_back(std::move(info));
        }
        ::closedir(dir);
        return processes;
    }

private:
    std::string root_;
};

} // namespace

std::unique_ptr<ProcessSource> make_proc_process_source(std::string proc_root) {
    return std::make_unique<ProcProcessSource>(std::move(proc_root));
}

} // namespace vl
