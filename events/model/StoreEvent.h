#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Store the triggering event.
class StoreEvent : public RuleActionEvent
{
public:
    StoreEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule);
    StoreEvent(utils::TimePoint timestamp, TriggeredRule rule);
    explicit StoreEvent(TriggeredRule rule);
    StoreEvent(const StoreEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
