#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// The rule action "HideCommandLine" applied to the acting process.
class HideCommandLineEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    HideCommandLineEvent(const HideCommandLineEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
