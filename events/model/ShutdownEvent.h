#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Shut the computer down.
class ShutdownEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    ShutdownEvent(const ShutdownEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
