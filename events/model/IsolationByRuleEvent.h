#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Cut the computer off the network ("IsolateFromNetwork").
class IsolationByRuleEvent : public RuleActionEvent
{
public:
    IsolationByRuleEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule);
    IsolationByRuleEvent(utils::TimePoint timestamp, TriggeredRule rule);
    explicit IsolationByRuleEvent(TriggeredRule rule);
    IsolationByRuleEvent(const IsolationByRuleEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
