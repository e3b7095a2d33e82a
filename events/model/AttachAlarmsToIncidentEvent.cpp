/*
 * Builds the event without a process; both ids stay 0 until its maker sets them.
 */
#include "events/model/AttachAlarmsToIncidentEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

AttachAlarmsToIncidentEvent::AttachAlarmsToIncidentEvent(utils::TimePoint timestamp) : BaseEvent(timestamp) {}

VQ_DEFINE_EVENT_OPERATIONS(AttachAlarmsToIncidentEvent)

}  // namespace events
