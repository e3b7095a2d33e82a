#pragma once

#include "events/model/BaseEvent.h"
#include "events/model/TriggeredAlarmContext.h"

namespace events
{

// A detection: raised by an agent's security product or rule engine, or by the server's rules.
class AlarmEvent : public BaseEvent, public TriggeredAlarmContext
{
public:
    using Type = AlarmType;

    // The score of an agent detection's severity level: 1, 2, 3 give 20, 55, 85; others 0.
    static std::int32_t severityScoreOfAgentSeverity(std::int64_t severity);

protected:
    AlarmEvent(ProcessInfoPtr process, utils::TimePoint timestamp, AlarmType type)
        : BaseEvent(std::move(process), timestamp)
    {
        alarmType = type;
    }
    AlarmEvent(const AlarmEvent&) = default;
};

}  // namespace events
