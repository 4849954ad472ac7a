#pragma once
// Sets the process's local time zone to a POSIX rule string for one test and restores it after,
// so tests do not depend on the zone database being installed.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vl::test {

class ScopedTz {
public:
    explicit ScopedTz(const char* rule) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", rule, 1);
        ::tzset();
    }
    ~ScopedTz() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    std::optional<std::string> old_;
};

inline constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

} // namespace vl::test
