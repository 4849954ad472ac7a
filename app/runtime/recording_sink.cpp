/*
 * Stores emitted events in a list and lets other threads read it or wait on it. One mutex guards
 * the list, and each append wakes the waiting threads so that they count again. Readers get
 * copies, so later events don't change what they hold.
 */
#include "app/runtime/recording_sink.hpp"

#include <algorithm>

namespace vl {

void RecordingSink::emit(std::string_view event, std::string payload_json) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(event), std::move(payload_json), std::chrono::steady_clock::now()});
    }
    arrived_.notify_all();
}

std::vector<RecordingSink::Event> RecordingSink::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<RecordingSink::Event> RecordingSink::events_named(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::vector<Event> out;
    std::copy_if(events_.begin(), events_.end(), std::back_inserter(out),
                 [&](const Event& e) { return e.name == name; });
    return out;
}

bool RecordingSink::wait_for(std::string_view name, std::size_t count,
                             std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The count is tested before the first wait, so events that came earlier are included and a
    // count of 0 succeeds at once.
    return arrived_.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(
                   events_.begin(), events_.end(), [&](const Event& e) { return e.name == name; })) >= count;
    });
}

} // namespace vl
