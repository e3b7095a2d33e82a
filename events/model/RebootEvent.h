/*
 * Adds no fields to RuleActionEvent; the inherited constructors draw a fresh actionUuid, while
 * copies keep theirs.
 */
#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Restart the computer.
class RebootEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    RebootEvent(const RebootEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
