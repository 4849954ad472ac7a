/*
 * Gives out copies of the list the test has set and counts the requests, with one mutex around
 * both.
 */
#include "app/platform/process_list.hpp"

namespace vl {

std::vector<ProcessInfo> FakeProcessSource::refresh() {
    std::lock_guard lock(mutex_);
    ++refreshes_;
    return processes_;
}

void FakeProcessSource::set(std::vector<ProcessInfo> processes) {
    std::lock_guard lock(mutex_);
    processes_ = std::move(processes);
}

int FakeProcessSource::refreshes() const {
    std::lock_guard lock(mutex_);
    return refreshes_;
}

} // namespace vl
