#pragma once
// The wall clock as the launcher writes it into requests and records: whole seconds since the Unix
// epoch.

#include <chrono>
#include <cstdint>

namespace vl::test {

inline std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace vl::test
