#include "events/model/HideCommandLineEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

HideCommandLineEvent::HideCommandLineEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule))
{
}

HideCommandLineEvent::HideCommandLineEvent(utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(timestamp, std::move(rule))
{
}

HideCommandLineEvent::HideCommandLineEvent(TriggeredRule rule) : RuleActionEvent(std::move(rule)) {}

VQ_DEFINE_EVENT_OPERATIONS(HideCommandLineEvent)

}  // namespace events
