#pragma once

#include <cstdint>
#include <string>

#include "common/utils/Ticks.h"
#include "events/statistics/EventsStatistic.h"

namespace events
{

// The figures of one processing cycle of one computer.
struct ProcessingRun
{
    std::string machineName;
    utils::TimePoint startTime{};
    utils::Ticks duration{};
    EventsStatistic eventCounts;
    // Sum over the processed bundles of (end of processing - arrival).
    utils::Ticks delaySum{};
    std::uint64_t bytes = 0;
    std::uint64_t bundleCount = 0;
    // Bytes of processed bundles that were restored from storage at start-up.
    std::uint64_t restoredBytes = 0;
};

}  // namespace events
