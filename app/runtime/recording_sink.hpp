#pragma once
// An EventSink that keeps every event it receives, for tests: they assert on the events and wait
// for one without sleeping.

#include "app/runtime/bridge.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

class RecordingSink : public EventSink {
public:
    struct Event {
        std::string name;
        std::string payload;                      // compact JSON text
        std::chrono::steady_clock::time_point at; // when it was emitted
    };

    void emit(std::string_view event, std::string payload_json) override;
    // Every event so far, in the order emitted.
    std::vector<Event> events() const;
    // The events of one name, in order.
    std::vector<Event> events_named(std::string_view name) const;
    // Waits until at least `count` events of `name` arrived; false when `timeout` passed first.
    bool wait_for(std::string_view name, std::size_t count, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Event> events_;
};

} // namespace vl
