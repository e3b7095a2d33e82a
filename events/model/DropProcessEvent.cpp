#include "events/model/DropProcessEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

DropProcessEvent::DropProcessEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule))
{
}

DropProcessEvent::DropProcessEvent(utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(timestamp, std::move(rule))
{
}

DropProcessEvent::DropProcessEvent(TriggeredRule rule) : RuleActionEvent(std::move(rule)) {}

VQ_DEFINE_EVENT_OPERATIONS(DropProcessEvent)

}  // namespace events
