#pragma once

#include "events/model/BaseEvent.h"

namespace events
{

// WMI activity; activityType tells the kind, set by each concrete class.
class WmiActivityEvent : public BaseEvent
{
public:
    static constexpr std::int32_t kPersistence = 0;
    static constexpr std::int32_t kExecution = 1;
    static constexpr std::int32_t kQuery = 2;

    std::int32_t activityType = 0;

protected:
    WmiActivityEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t activityType)
        : BaseEvent(std::move(process), timestamp), activityType(activityType)
    {
    }
    WmiActivityEvent(const WmiActivityEvent&) = default;
};

}  // namespace events
