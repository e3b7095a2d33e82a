#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Log the user off ("LogOutUser").
class LogOutEvent : public RuleActionEvent
{
public:
    LogOutEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule);
    LogOutEvent(utils::TimePoint timestamp, TriggeredRule rule);
    explicit LogOutEvent(TriggeredRule rule);
    LogOutEvent(const LogOutEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
