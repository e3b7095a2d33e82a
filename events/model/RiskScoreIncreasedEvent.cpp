#include "events/model/RiskScoreIncreasedEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

RiskScoreIncreasedEvent::RiskScoreIncreasedEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule))
{
}

RiskScoreIncreasedEvent::RiskScoreIncreasedEvent(utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(timestamp, std::move(rule))
{
}

RiskScoreIncreasedEvent::RiskScoreIncreasedEvent(TriggeredRule rule) : RuleActionEvent(std::move(rule)) {}

VQ_DEFINE_EVENT_OPERATIONS(RiskScoreIncreasedEvent)

}  // namespace events
