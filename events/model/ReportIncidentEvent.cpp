/*
 * Supplies the event operations; construction comes from the inherited RuleActionEvent
 * constructors.
 */
#include "events/model/ReportIncidentEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VQ_DEFINE_EVENT_OPERATIONS(ReportIncidentEvent)

}  // namespace events
