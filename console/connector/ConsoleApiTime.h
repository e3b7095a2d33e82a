#pragma once

// The calendar time stamps of the console cloud API. Only the gRPC connector's sources include this header: it
// pulls in a generated schema header.

#include <optional>

#include "Microservices/TovraApi/audit_common.pb.h"
#include "common/utils/Ticks.h"

namespace console
{

// The moment as the console's UTC calendar time, to the whole second: the fraction is cut, never rounded,
// so 23:59:59.9 stays on its day. A moment before 1970-01-01T00:00:00 UTC has no time stamp.
std::optional<Taliso::Common::Microservices::TovraApi::UTCTime> toUtcTime(utils::TimePoint moment);

// The moment of a received time stamp, read as UTC. Fields out of their ranges carry over into the next
// larger unit (month 13 of 2024 is January 2025). The fields are a peer's int32 values, so the sum is formed
// in 64 bits and checked before it becomes a moment: nothing before 1970 (the all-zero stamp of an absent
// field included) and nothing past the last moment the server's tick count can hold.
std::optional<utils::TimePoint> fromUtcTime(const Taliso::Common::Microservices::TovraApi::UTCTime& stamp);

}  // namespace console
