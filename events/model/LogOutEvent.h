#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Log the user off ("LogOutUser").
class LogOutEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    LogOutEvent(const LogOutEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
