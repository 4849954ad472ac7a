#pragma once
// The contract between the native commands and whatever carries them to the page (the window
// shell, or the command driver of the tests). Answers and events may be produced on any thread;
// the carrier keeps them in the order they were produced and never blocks the producer on the page.

#include <functional>
#include <string>
#include <string_view>

namespace vl {

struct CommandAnswer {
    bool ok = false;
    std::string text; // ok: the result as compact JSON text; otherwise the error text ("code|detail")
};

// Called exactly once per command call, from any thread.
using ReplyFn = std::function<void(CommandAnswer)>;

class EventSink {
public:
    virtual ~EventSink() = default;
    // `event` is "progress", "game" or "crash-sent"; `payload_json` is compact JSON text.
    virtual void emit(std::string_view event, std::string payload_json) = 0;
};

} // namespace vl
