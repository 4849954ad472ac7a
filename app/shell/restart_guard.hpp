#pragma once
// Decides what a dead web process costs: the first death reloads the page (the state lives on the
// native side, so nothing is lost); a second one soon after means reloading will not help.

#include <chrono>
#include <optional>

namespace vl::shell {

class RestartGuard {
public:
    using Clock = std::chrono::steady_clock;

    explicit RestartGuard(Clock::duration window) : window_(window) {}

    // Records a death at `now`; true when the one before it was less than the window earlier.
    bool died_again_soon(Clock::time_point now) {
        const bool soon = last_ && now - *last_ < window_;
        last_ = now;
        return soon;
    }

private:
    Clock::duration window_;
    std::optional<Clock::time_point> last_;
};

} // namespace vl::shell
