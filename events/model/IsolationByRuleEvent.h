#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Cut the computer off the network ("IsolateFromNetwork").
class IsolationByRuleEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    IsolationByRuleEvent(const IsolationByRuleEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
