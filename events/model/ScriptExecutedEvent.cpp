#include "events/model/ScriptExecutedEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

ScriptExecutedEvent::ScriptExecutedEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule))
{
}

ScriptExecutedEvent::ScriptExecutedEvent(utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(timestamp, std::move(rule))
{
}

ScriptExecutedEvent::ScriptExecutedEvent(TriggeredRule rule) : RuleActionEvent(std::move(rule)) {}

VQ_DEFINE_EVENT_OPERATIONS(ScriptExecutedEvent)

}  // namespace events
