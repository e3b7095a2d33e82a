#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Resolve an alarm; has no process and the timestamp 0 on both sides.
class MarkAsResolvedEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    MarkAsResolvedEvent(const MarkAsResolvedEvent&) = default;

    VQ_EVENT_OPERATIONS;

    boost::uuids::uuid alarmToResolve{};
};

}  // namespace events
