#pragma once

#include <cstdint>
#include <utility>

#include "common/utils/Ticks.h"
#include "eventwriter/delayed/ISqlDelayedWriter.h"

namespace eventwriter
{

// The clients' status and the server-wide events per day, collected from every writer and handler.
class ISqlClientsStatusWriter : public ISqlDelayedWriter
{
public:
    // {stored events, all events} of one UTC day (its start in 100 ns ticks), added to the server's totals.
    virtual void addDailyEvents(std::int64_t day, std::pair<std::int64_t, std::int64_t> counters) = 0;
    virtual void stampNow(std::int32_t computerId) = 0;
    virtual void stampPing(std::int32_t computerId) = 0;
    virtual void updateLastEventTime(std::int32_t computerId, utils::TimePoint time) = 0;
    virtual void setStatusValue(std::int32_t computerId, std::int64_t value) = 0;
    virtual void setStatusNumbers(std::int32_t computerId, std::int32_t first, std::int32_t second,
                                  std::int32_t third) = 0;
};

}  // namespace eventwriter
