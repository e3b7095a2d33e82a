/*
 * Constructs the WMI persistence event; the constructor passes kPersistence to the base, so
 * activityType is right from the start.
 */
#include "events/model/WmiPersistenceEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

WmiPersistenceEvent::WmiPersistenceEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : WmiActivityEvent(std::move(process), timestamp, kPersistence)
{
}

VQ_DEFINE_EVENT_OPERATIONS(WmiPersistenceEvent)

}  // namespace events
