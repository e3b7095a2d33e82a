/*
 * Builds firewall alarms, fixing their alarm type as FirewallDetection so that callers cannot
 * choose another, and defines their cloning and dispatch.
 */
#include "events/model/FirewallDetectionAlarmEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

FirewallDetectionAlarmEvent::FirewallDetectionAlarmEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : AlarmEvent(std::move(process), timestamp, AlarmType::FirewallDetection)
{
}

VQ_DEFINE_EVENT_OPERATIONS(FirewallDetectionAlarmEvent)

}  // namespace events
