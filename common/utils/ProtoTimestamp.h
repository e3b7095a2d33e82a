#pragma once

#include <ctime>
#include <optional>

#include "common/utils/Ticks.h"

namespace google::protobuf
{
class Timestamp;
}

namespace utils
{

// Seconds rounded down and the remaining ticks as nanoseconds (0 to 999999900).
std::optional<google::protobuf::Timestamp> toProtoTimestamp(const std::optional<TimePoint>& time);

// A broken-down local time, read the way mktime reads it; absent when mktime fails.
std::optional<google::protobuf::Timestamp> toProtoTimestamp(const std::tm& localTime);

}  // namespace utils
