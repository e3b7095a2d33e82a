#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// The rule action "MarkAsScript" applied to the acting process.
class ScriptExecutedEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    ScriptExecutedEvent(const ScriptExecutedEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
