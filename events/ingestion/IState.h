#pragma once

#include "common/utils/Ticks.h"

namespace events
{

// A component's working state that outlives one processing run of a computer.
class IState
{
public:
    virtual ~IState() = default;
    // The state's own housekeeping (for a process cache: dropping expired entries).
    virtual void maintain() = 0;

    // Zero at creation; afterwards changed by the client state manager only.
    utils::TimePoint lastMaintenance{};
    utils::TimePoint lastAccess{};
};

}  // namespace events
