#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Drop the triggering event.
class DropEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    DropEvent(const DropEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
