#pragma once

#include <atomic>
#include <functional>

#include "events/stored/IStoredEventsSource.h"

namespace vqtest
{

// Stored events that are never read: every read succeeds without handing the work an event, and is counted.
class UnreadStoredEvents : public events::IStoredEventsSource
{
public:
    bool read(const std::function<bool(da::StoredEventsAccess&)>&) override
    {
        ++reads;
        return true;
    }

    std::atomic<int> reads{0};
};

}  // namespace vqtest
