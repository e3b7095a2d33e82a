#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Drop the triggering event.
class DropEvent : public RuleActionEvent
{
public:
    DropEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule);
    DropEvent(utils::TimePoint timestamp, TriggeredRule rule);
    explicit DropEvent(TriggeredRule rule);
    DropEvent(const DropEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
