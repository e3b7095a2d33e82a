#pragma once

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <string_view>

namespace events
{

// Kinds of alarm. Kept outside AlarmEvent so the context record does not need the event class.
enum class AlarmType : std::int32_t
{
    UnknownAlarm = 0,
    RuleActivated = 1,
    MalwareFoundOnDisk = 2,
    MalwareFoundInMemory = 3,
    ExploitDetected = 4,
    FirewallDetection = 5,
    HipsDetection = 6,
    BlockedAddress = 7,
    CryptoBlockerDetection = 8,
};

// The name the raw-event export writes for an alarm kind; empty for a value outside the table.
std::string_view alarmTypeName(AlarmType type);

// Which alarm, how severe, of what kind: the second base of every alarm event.
struct TriggeredAlarmContext
{
    std::int32_t severityScore = 0;  // 0 to 100
    boost::uuids::uuid alarmUuid{};  // nil when the producer had none
    AlarmType alarmType = AlarmType::UnknownAlarm;
};

}  // namespace events
