#include "events/model/RebootEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

RebootEvent::RebootEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule))
{
}

RebootEvent::RebootEvent(utils::TimePoint timestamp, TriggeredRule rule) : RuleActionEvent(timestamp, std::move(rule))
{
}

RebootEvent::RebootEvent(TriggeredRule rule) : RuleActionEvent(std::move(rule)) {}

VQ_DEFINE_EVENT_OPERATIONS(RebootEvent)

}  // namespace events
