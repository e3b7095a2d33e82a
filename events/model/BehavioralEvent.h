#pragma once

#include "events/model/BaseEvent.h"

#include <string_view>

namespace events
{

// A behavioural observation of the agent, reduced to its type number.
class BehavioralEvent : public BaseEvent
{
public:
    BehavioralEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    BehavioralEvent(const BehavioralEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // The name the raw-event export writes; empty for a type outside the table.
    static std::string_view behaviorTypeName(std::uint32_t type);

    std::uint32_t behaviorType = 0;
};

}  // namespace events
