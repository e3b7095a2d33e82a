#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Resolve an alarm; has no process and the timestamp 0 on both sides.
class MarkAsResolvedEvent : public RuleActionEvent
{
public:
    MarkAsResolvedEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule);
    MarkAsResolvedEvent(utils::TimePoint timestamp, TriggeredRule rule);
    explicit MarkAsResolvedEvent(TriggeredRule rule);
    MarkAsResolvedEvent(const MarkAsResolvedEvent&) = default;

    VQ_EVENT_OPERATIONS;

    boost::uuids::uuid alarmToResolve{};
};

}  // namespace events
