#include "events/model/CryptoBlockerDetectionAlarmEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

CryptoBlockerDetectionAlarmEvent::CryptoBlockerDetectionAlarmEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : AlarmEvent(std::move(process), timestamp, AlarmType::CryptoBlockerDetection)
{
    severityScore = kSeverityScore;
}

VQ_DEFINE_EVENT_OPERATIONS(CryptoBlockerDetectionAlarmEvent)

}  // namespace events
