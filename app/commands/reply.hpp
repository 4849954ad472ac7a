#pragma once
// The answerer of one command call. Copies share one state, so a call is answered exactly once:
// later answers are dropped, and a call whose every copy is dropped unanswered is rejected rather
// than left hanging in the page.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/runtime/bridge.hpp"
#include "core/error.hpp"

namespace vl {

class Reply {
public:
    explicit Reply(ReplyFn fn);

    // Resolves with a compact JSON text.
    void ok_text(std::string json_text) const;
    void ok(const nlohmann::ordered_json& value) const;
    void ok_null() const;
    // Rejects with an already-built error text ("code|detail" or an argument error).
    void fail_text(std::string text) const;
    // Rejects with the page's text for the error chain.
    void fail(const Error& error) const;

    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace vl
