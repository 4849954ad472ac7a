/*
 * Every form of answer ends in State::deliver, where the first one wins and goes to the carrier's
 * function. The destructor of the shared state takes the same path for a call left unanswered.
 */
#include "app/commands/reply.hpp"

#include <atomic>
#include <utility>

namespace vl {

struct Reply::State {
    ReplyFn fn;
    std::atomic<bool> done{false};

    explicit State(ReplyFn f) : fn(std::move(f)) {}
    ~State() {
        if (!done.load()) deliver(CommandAnswer{false, "other|the command ended without an answer"});
    }
    void deliver(CommandAnswer answer) {
        // The exchange tests and sets in one step, so of two threads answering at once only one
        // reaches fn.
        if (done.exchange(true) || !fn) return;
        try {
            fn(std::move(answer));
        } catch (...) {
            // The carrier is gone; there is nobody left to tell.
        }
    }
};

Reply::Reply(ReplyFn fn) : state_(std::make_shared<State>(std::move(fn))) {}

void Reply::ok_text(std::string json_text) const {
    state_->deliver(CommandAnswer{true, std::move(json_text)});
}

void Reply::ok(const nlohmann::ordered_json& value) const {
    // Invalid UTF-8 is replaced, as dump would otherwise throw.
    ok_text(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Reply::ok_null() const { ok_text("null"); }

void Reply::fail_text(std::string text) const { state_->deliver(CommandAnswer{false, std::move(text)}); }

void Reply::fail(const Error& error) const { fail_text(error_text_for_ui(error)); }

bool Reply::answered() const { return state_->done.load(); }

} // namespace vl
