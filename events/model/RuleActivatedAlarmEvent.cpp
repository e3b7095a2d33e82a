/*
 * Fixes the alarm type to RuleActivated; the TriggeredRule part is default-constructed, so callers
 * fill it in afterwards.
 */
#include "events/model/RuleActivatedAlarmEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

RuleActivatedAlarmEvent::RuleActivatedAlarmEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : AlarmEvent(std::move(process), timestamp, AlarmType::RuleActivated)
{
}

VQ_DEFINE_EVENT_OPERATIONS(RuleActivatedAlarmEvent)

}  // namespace events
