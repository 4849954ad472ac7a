#pragma once
// Local date and time without a zone, mapped through the computer's local time zone (TZ or the
// system's setting) to one instant.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vl {

struct LocalDateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// "YYYY-MM-DD HH:MM:SS" (month, day and the time fields may have one digit); none for anything else,
// including a date that does not exist.
std::optional<LocalDateTime> parse_local_date_time(std::string_view text);

// Seconds since the Unix epoch of the local time, or none when it names no instant (a gap of a
// daylight-saving change) or two (the repeated hour).
std::optional<std::int64_t> local_to_unix(const LocalDateTime& local);

} // namespace vl
