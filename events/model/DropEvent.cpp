#include "events/model/DropEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

DropEvent::DropEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule))
{
}

DropEvent::DropEvent(utils::TimePoint timestamp, TriggeredRule rule) : RuleActionEvent(timestamp, std::move(rule)) {}

DropEvent::DropEvent(TriggeredRule rule) : RuleActionEvent(std::move(rule)) {}

VQ_DEFINE_EVENT_OPERATIONS(DropEvent)

}  // namespace events
