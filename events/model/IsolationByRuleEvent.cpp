#include "events/model/IsolationByRuleEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

IsolationByRuleEvent::IsolationByRuleEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule))
{
}

IsolationByRuleEvent::IsolationByRuleEvent(utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(timestamp, std::move(rule))
{
}

IsolationByRuleEvent::IsolationByRuleEvent(TriggeredRule rule) : RuleActionEvent(std::move(rule)) {}

VQ_DEFINE_EVENT_OPERATIONS(IsolationByRuleEvent)

}  // namespace events
