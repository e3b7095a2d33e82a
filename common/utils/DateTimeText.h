#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "common/utils/Ticks.h"

namespace utils
{

// Reads "2024-01-02 03:04:05" (or with 'T' between date and time when isoT is set) as UTC into out.
// With isoT, the 25-character form "2024-01-02T03:04:05+01:30" is moved to UTC by its offset.
// Fields out of range fail; the day is not checked against the month.
bool parseDateTime(std::string_view text, std::tm& out, bool isoT);

// Reads the SQL form "2024-01-02 03:04:05[.fraction]" as UTC.
std::optional<TimePoint> parseSqlDateTime(const std::string& text);

// "2024-01-02 03:04:05" in UTC, whole seconds; quoted adds apostrophes for use as an SQL literal.
std::string formatDateTime(TimePoint time, bool quoted);

// Reads the date form of internet mail headers ("Sun, 06 Nov 1994 08:49:37 GMT") into the UTC
// calendar time of the instant it denotes. Never throws.
bool parseRfc2822Date(const std::string& text, std::tm& out);

// True when all nine fields of the broken-down time are zero.
bool isEmptyTm(const std::tm& time);

// The start of the day of `now` in the local time zone plus offset.
TimePoint localMidnightPlus(Ticks offset, std::time_t now);

// Seconds since 1970-01-01 UTC of a broken-down UTC time, normalising fields out of range the way
// timegm does. Unlike timegm it has no error value, so 1969-12-31 23:59:59 is an ordinary instant.
std::int64_t utcSecondsFromTm(const std::tm& fields);

}  // namespace utils
