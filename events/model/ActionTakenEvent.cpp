/*
 * Builds an action report that has no acting process: the base gets only the timestamp, so process
 * stays null, while the UUID is still drawn there.
 */
#include "events/model/ActionTakenEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

ActionTakenEvent::ActionTakenEvent(utils::TimePoint timestamp, std::int64_t subjectId, std::int32_t subjectType,
                                   TakenAction action, std::int32_t actionStatus)
    : BaseEvent(timestamp),
      subjectId(subjectId),
      subjectType(subjectType),
      action(std::move(action)),
      actionStatus(actionStatus)
{
}

VQ_DEFINE_EVENT_OPERATIONS(ActionTakenEvent)

}  // namespace events
