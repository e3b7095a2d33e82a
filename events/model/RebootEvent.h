#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Restart the computer.
class RebootEvent : public RuleActionEvent
{
public:
    RebootEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule);
    RebootEvent(utils::TimePoint timestamp, TriggeredRule rule);
    explicit RebootEvent(TriggeredRule rule);
    RebootEvent(const RebootEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
