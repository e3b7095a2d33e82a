#include "events/model/LogOutEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

LogOutEvent::LogOutEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule))
{
}

LogOutEvent::LogOutEvent(utils::TimePoint timestamp, TriggeredRule rule) : RuleActionEvent(timestamp, std::move(rule))
{
}

LogOutEvent::LogOutEvent(TriggeredRule rule) : RuleActionEvent(std::move(rule)) {}

VQ_DEFINE_EVENT_OPERATIONS(LogOutEvent)

}  // namespace events
