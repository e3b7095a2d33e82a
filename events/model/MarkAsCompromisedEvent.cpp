#include "events/model/MarkAsCompromisedEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

MarkAsCompromisedEvent::MarkAsCompromisedEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule))
{
}

MarkAsCompromisedEvent::MarkAsCompromisedEvent(utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(timestamp, std::move(rule))
{
}

MarkAsCompromisedEvent::MarkAsCompromisedEvent(TriggeredRule rule) : RuleActionEvent(std::move(rule)) {}

VQ_DEFINE_EVENT_OPERATIONS(MarkAsCompromisedEvent)

}  // namespace events
