#include "app/shell/restart_guard.hpp"

#include <gtest/gtest.h>

namespace vl::shell {
namespace {

using std::chrono_literals::operator""s;

TEST(RestartGuard, OnlyASecondDeathWithinTheWindowCounts) {
    RestartGuard guard(10s);
    const RestartGuard::Clock::time_point t0{};
    EXPECT_FALSE(guard.died_again_soon(t0 + 100s));
    EXPECT_FALSE(guard.died_again_soon(t0 + 110s)); // exactly the window apart
    EXPECT_TRUE(guard.died_again_soon(t0 + 119s));
    // Each death restarts the window.
    EXPECT_FALSE(guard.died_again_soon(t0 + 200s));
    EXPECT_TRUE(guard.died_again_soon(t0 + 200s));
}

} // namespace
} // namespace vl::shell
