#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Store the triggering event.
class StoreEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    StoreEvent(const StoreEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
