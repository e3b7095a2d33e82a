#pragma once

#include "events/model/AlarmEvent.h"

#include <string>

namespace events
{

// The local ransomware shield fired; always of severity 85.
class CryptoBlockerDetectionAlarmEvent : public AlarmEvent
{
public:
    CryptoBlockerDetectionAlarmEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    CryptoBlockerDetectionAlarmEvent(const CryptoBlockerDetectionAlarmEvent&) = default;

    VQ_EVENT_OPERATIONS;

    static constexpr std::int32_t kSeverityScore = 85;

    ProcessInfoPtr victimProcess;
    std::u16string threatName;
};

}  // namespace events
