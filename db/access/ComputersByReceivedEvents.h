#pragma once

#include <cstdint>

namespace da
{

// One bucket of the dashboard's computers by received events: how many computers fall in it, the share
// of events it stands for, and the bounds of events received and stored that make it.
struct ComputersByReceivedEvents
{
    std::int32_t count = 0;
    std::int32_t eventsRate = 0;
    std::int64_t eventsReceivedLowerThreshold = 0;
    std::int64_t eventsReceivedUpperThreshold = 0;
    std::int64_t eventsStoredLowerThreshold = 0;
    std::int64_t eventsStoredUpperThreshold = 0;
};

}  // namespace da
