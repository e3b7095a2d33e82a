#pragma once

#include <cstdint>

#include "events/model/IEventsConsumer.h"

namespace events
{

// Remembers the latest event time (100-ns ticks) of a pass; 0 until an event arrives.
class LatestEventTimestampTracker : public IEventsConsumer
{
public:
    bool consume(BaseEvent& event) override;
    std::int64_t latestTimestamp() const noexcept { return m_latestTimestamp; }

private:
    std::int64_t m_latestTimestamp = 0;
};

}  // namespace events
