#include "events/model/ExclusionFalseNegativeEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

ExclusionFalseNegativeEvent::ExclusionFalseNegativeEvent(ProcessInfoPtr process, utils::TimePoint timestamp,
                                                         TriggeredRule rule)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule))
{
}

ExclusionFalseNegativeEvent::ExclusionFalseNegativeEvent(utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(timestamp, std::move(rule))
{
}

ExclusionFalseNegativeEvent::ExclusionFalseNegativeEvent(TriggeredRule rule) : RuleActionEvent(std::move(rule)) {}

VQ_DEFINE_EVENT_OPERATIONS(ExclusionFalseNegativeEvent)

}  // namespace events
