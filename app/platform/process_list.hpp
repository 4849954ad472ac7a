#pragma once
// The machine's process table as the game watcher needs it: each process's name and the first
// entries of its command line, as the operating system gives them (bytes, not necessarily UTF-8).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vl {

struct ProcessInfo {
    std::string name;
    std::vector<std::string> command; // program path first, then arguments; at most kCommandEntries
};

inline constexpr size_t kCommandEntries = 3;

class ProcessSource {
public:
    virtual ~ProcessSource() = default;
    // Every process that runs now; processes that ended since the last call are gone.
    virtual std::vector<ProcessInfo> refresh() = 0;
};

// Linux: reads `<proc_root>/<pid>/comm` and `<proc_root>/<pid>/cmdline`.
std::unique_ptr<ProcessSource> make_proc_process_source(std::string proc_root = "/proc");

// A process table set by the test.
class FakeProcessSource final : public ProcessSource {
public:
    std::vector<ProcessInfo> refresh() override;
    void set(std::vector<ProcessInfo> processes);
    int refreshes() const;

private:
    mutable std::mutex mutex_;
    std::vector<ProcessInfo> processes_;
    int refreshes_ = 0;
};

} // namespace vl
