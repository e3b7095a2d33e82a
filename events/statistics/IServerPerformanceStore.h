#pragma once

#include <optional>

#include "events/statistics/EventsStatistic.h"

namespace events
{

// Where the server-wide event counters are kept between runs (the server performance information).
// Implementations open their own data access for each call.
class IServerPerformanceStore
{
public:
    virtual ~IServerPerformanceStore() = default;
    // The stored counters; nothing when they cannot be read.
    virtual std::optional<EventsCounters> getServerPerformanceInfo() = 0;
    // False when the counters could not be stored; database errors may also be thrown.
    virtual bool storeServerPerformanceInfo(const EventsCounters& counters) = 0;
};

}  // namespace events
