#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// The rule action "MarkAsScript" applied to the acting process.
class ScriptExecutedEvent : public RuleActionEvent
{
public:
    ScriptExecutedEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule);
    ScriptExecutedEvent(utils::TimePoint timestamp, TriggeredRule rule);
    explicit ScriptExecutedEvent(TriggeredRule rule);
    ScriptExecutedEvent(const ScriptExecutedEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
