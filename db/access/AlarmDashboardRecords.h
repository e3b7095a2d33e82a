#pragma once

#include <cstdint>
#include <string>

namespace da
{

// One day of the detections timeline: the day's key as the console sent it and its count.
struct DailyObjects
{
    std::int64_t count = 0;
    std::string day;
};

// Which count the timeline reports: 1 the first count column, 2 the second; any other value reports zero.
using AlarmTimelineType = std::int32_t;

// The group an alarm's computer is filed under, and the alarm's process.
struct AlarmGroupAndProcess
{
    std::int32_t groupId = 0;
    std::int64_t processId = 0;
};

struct ResolvedUnresolvedAlarms
{
    std::int32_t resolvedAlarms = 0;
    std::int32_t unresolvedAlarms = 0;
    std::int32_t computersCount = 0;
};

// Which process or module of an alarm its rule marks as malicious (the rules' own numbering).
enum class AlarmMaliciousTarget : std::int32_t
{
    Current = 0,
    Parent = 1,
    Module = 2,
    None = 3,
};

}  // namespace da
