#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Flag a process as compromised.
class MarkAsCompromisedEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    MarkAsCompromisedEvent(const MarkAsCompromisedEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
