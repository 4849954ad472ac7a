#pragma once
// What the benchmarks share: timing, and running a reference command.

#include <chrono>
#include <string>
#include <vector>

namespace vl::bench {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start);

// Runs a command with its output thrown away and gives how long it took; a failure ends the bench.
double run_tool(std::vector<std::string> args);

} // namespace vl::bench
