#pragma once

#include <cstdint>

namespace corelib
{

// Reads a time text by a pattern of field runs ("yyyyMMddHHmmssZ", "yyMMddHHmmZ"...) into seconds since
// 1970-01-01 00:00:00 UTC. A fraction may follow the seconds; the zone ("Z", "+hh[mm]", "-hh[mm]") is required.
// Years run from 1970 to 3000; two-digit years 00 to 50 are 2000 to 2050 and 51 to 99 are 1951 to 1999.
bool parseDateTimePattern(const char* pattern, const char* text, std::int64_t* seconds) noexcept;

}  // namespace corelib
