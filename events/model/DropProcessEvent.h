#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// The rule action "DropProcess"; only the server's rule evaluation makes it.
class DropProcessEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    DropProcessEvent(const DropProcessEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
