#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Flag a process as compromised.
class MarkAsCompromisedEvent : public RuleActionEvent
{
public:
    MarkAsCompromisedEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule);
    MarkAsCompromisedEvent(utils::TimePoint timestamp, TriggeredRule rule);
    explicit MarkAsCompromisedEvent(TriggeredRule rule);
    MarkAsCompromisedEvent(const MarkAsCompromisedEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
