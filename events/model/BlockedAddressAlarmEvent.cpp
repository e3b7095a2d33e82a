/*
 * Builds the alarm with its type fixed to BlockedAddress; status, URL, referrer and address are
 * set after construction.
 */
#include "events/model/BlockedAddressAlarmEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

BlockedAddressAlarmEvent::BlockedAddressAlarmEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : AlarmEvent(std::move(process), timestamp, AlarmType::BlockedAddress)
{
}

VQ_DEFINE_EVENT_OPERATIONS(BlockedAddressAlarmEvent)

}  // namespace events
