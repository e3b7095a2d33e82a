#include "events/model/ShutdownEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

ShutdownEvent::ShutdownEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule))
{
}

ShutdownEvent::ShutdownEvent(utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(timestamp, std::move(rule))
{
}

ShutdownEvent::ShutdownEvent(TriggeredRule rule) : RuleActionEvent(std::move(rule)) {}

VQ_DEFINE_EVENT_OPERATIONS(ShutdownEvent)

}  // namespace events
