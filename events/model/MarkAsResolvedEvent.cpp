#include "events/model/MarkAsResolvedEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

MarkAsResolvedEvent::MarkAsResolvedEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule))
{
}

MarkAsResolvedEvent::MarkAsResolvedEvent(utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(timestamp, std::move(rule))
{
}

MarkAsResolvedEvent::MarkAsResolvedEvent(TriggeredRule rule) : RuleActionEvent(std::move(rule)) {}

VQ_DEFINE_EVENT_OPERATIONS(MarkAsResolvedEvent)

}  // namespace events
