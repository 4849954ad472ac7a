#pragma once
// The events the native side sends to the page: "progress", "game" and "crash-sent". They may be
// sent from any thread and never wait for the page (the sink queues them).

#include <cstdint>
#include <string>
#include <string_view>

#include "app/runtime/bridge.hpp"

namespace vl {

struct ProgressEvent {
    std::string step;
    std::string name;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::uint64_t speed = 0;
    std::uint64_t index = 0;
    std::uint64_t count = 0;

    // Compact JSON with exactly the seven keys in this order.
    std::string to_json() const;
};

// A failure to send is dropped.
void emit_progress(EventSink& sink, std::string_view step, std::string_view name, std::uint64_t done,
                   std::uint64_t total, std::uint64_t speed, std::uint64_t index, std::uint64_t count);
// Whether sending worked; callers may ignore it.
bool emit_game(EventSink& sink, bool running);
// The report number the service returned for an uploaded crash report.
bool emit_crash_sent(EventSink& sink, std::uint64_t report_number);

} // namespace vl
