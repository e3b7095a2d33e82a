#pragma once

#include "events/model/BaseEvent.h"

namespace events
{

// How much the acting process sent over an interval.
class OutboundTrafficEvent : public BaseEvent
{
public:
    OutboundTrafficEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    OutboundTrafficEvent(const OutboundTrafficEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::int64_t duration = 0;  // the agent's interval, in the agent's unit
    std::uint64_t dataSize = 0;
    std::uint64_t sentBytes = 0;
};

}  // namespace events
