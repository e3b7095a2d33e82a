#include "events/model/KillProcessEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

KillProcessEvent::KillProcessEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule))
{
}

KillProcessEvent::KillProcessEvent(utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(timestamp, std::move(rule))
{
}

KillProcessEvent::KillProcessEvent(TriggeredRule rule) : RuleActionEvent(std::move(rule)) {}

VQ_DEFINE_EVENT_OPERATIONS(KillProcessEvent)

}  // namespace events
