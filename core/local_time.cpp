/*
 * Parses a date and time strictly and finds the one Unix instant it names in the local zone. The
 * parser moves one position through the text, and its helpers advance it only on success. The
 * conversion collects the offsets in force around that time and keeps the instants that map back
 * to the same reading.
 */
#include "core/local_time.hpp"

#include <charconv>
#include <ctime>
#include <set>

namespace vl {
namespace {

// Reads `min_digits` to `max_digits` decimal digits at `pos`.
std::optional<int> take_number(std::string_view text, size_t& pos, size_t min_digits, size_t max_digits) {
    size_t end = pos;
    while (end < text.size() && end - pos < max_digits && text[end] >= '0' && text[end] <= '9') ++end;
    // A digit beyond max_digits is left for the next separator check to refuse: in "2024-001-05"
    // the month takes "00" and then meets "1" instead of "-".
    if (end - pos < min_digits) return std::nullopt;
    int value = 0;
    std::from_chars(text.data() + pos, text.data() + end, value);
    pos = end;
    return value;
}

bool take_char(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// Needs a month from 1 to 12, as it indexes the table. February has 28 days in 1900 but 29 in
// 2000.
int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The local zone's offset from UTC, in seconds, at instant `t`.
std::optional<std::int64_t> utc_offset_at(std::time_t t) {
    std::tm local{};
    if (!localtime_r(&t, &local)) return std::nullopt;
    // Reading the local fields back as UTC exposes the offset: two hours east of UTC, t = 0 reads
    // 02:00, which gives 7200.
    return static_cast<std::int64_t>(timegm(&local)) - t;
}

} // namespace

std::optional<LocalDateTime> parse_local_date_time(std::string_view text) {
    LocalDateTime dt;
    size_t pos = 0;
    const auto year = take_number(text, pos, 4, 4);
    if (!year || !take_char(text, pos, '-')) return std::nullopt;
    const auto month = take_number(text, pos, 1, 2);
    if (!month || !take_char(text, pos, '-')) return std::nullopt;
    const auto day = take_number(text, pos, 1, 2);
    if (!day || !take_char(text, pos, ' ')) return std::nullopt;
    const auto hour = take_number(text, pos, 1, 2);
    if (!hour || !take_char(text, pos, ':')) return std::nullopt;
    const auto minute = take_number(text, pos, 1, 2);
    if (!minute || !take_char(text, pos, ':')) return std::nullopt;
    const auto second = take_number(text, pos, 1, 2);
    if (!second || pos != text.size()) return std::nullopt;
    // The month is tested before the day, so days_in_month() gets a valid index.
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 59)
        return std::nullopt;
    return LocalDateTime{*year, *month, *day, *hour, *minute, *second};
}

std::optional<std::int64_t> local_to_unix(const LocalDateTime& local) {
    // localtime_r need not load the TZ setting itself, so it is loaded here.
    tzset();
    std::tm fields{};
    fields.tm_year = local.year - 1900;
    fields.tm_mon = local.month - 1;
    fields.tm_mday = local.day;
    fields.tm_hour = local.hour;
    fields.tm_min = local.minute;
    fields.tm_sec = local.second;
    // The wall-clock reading as if it were UTC; the instant is this minus the offset in force then.
    const std::int64_t as_utc = timegm(&fields);

    // Every offset in force within a day either side; a zone's offsets stay within that distance.
    std::set<std::int64_t> offsets;
    for (std::int64_t shift = -86400; shift <= 86400; shift += 21600)
        if (const auto off = utc_offset_at(static_cast<std::time_t>(as_utc + shift))) offsets.insert(*off);

    std::set<std::int64_t> instants;
    for (const std::int64_t off : offsets) {
        const std::int64_t t = as_utc - off;
        // If clocks jump from 02:00 (offset 3600) to 03:00 (7200), 02:30 gives 01:30 and 00:30
        // UTC, where the other offset holds, so neither stays. When the hour repeats, both stay.
        if (utc_offset_at(static_cast<std::time_t>(t)) == off) instants.insert(t);
    }
    if (instants.size() != 1) return std::nullopt;
    return *instants.begin();
}

} // namespace vl
