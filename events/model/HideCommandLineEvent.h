#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// The rule action "HideCommandLine" applied to the acting process.
class HideCommandLineEvent : public RuleActionEvent
{
public:
    HideCommandLineEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule);
    HideCommandLineEvent(utils::TimePoint timestamp, TriggeredRule rule);
    explicit HideCommandLineEvent(TriggeredRule rule);
    HideCommandLineEvent(const HideCommandLineEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
