#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Shut the computer down.
class ShutdownEvent : public RuleActionEvent
{
public:
    ShutdownEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule);
    ShutdownEvent(utils::TimePoint timestamp, TriggeredRule rule);
    explicit ShutdownEvent(TriggeredRule rule);
    ShutdownEvent(const ShutdownEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
