#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"

namespace da
{
class IDatabaseServerData;
}  // namespace da

namespace tasks
{

struct PurgeProgressEstimate
{
    double percentDone = 0;  // 0 to 100
    std::int64_t msLeft = 0;
};

// The phase durations of the purges of the last days, and how far the purge running now has got.
struct PurgeDurationStats
{
    struct CurrentPurge
    {
        std::int32_t phasesDone = 0;
        std::int64_t msSinceLastPhase = 0;
    };

    // One entry per completed purge, in row order: its phase durations in milliseconds.
    std::vector<std::vector<std::int64_t>> previousPurges;
    // Present while the last purge found has started and not ended.
    std::optional<CurrentPurge> currentPurge;

    // Weighs the running purge's phases by the previous purges' average phase durations.
    std::optional<PurgeProgressEstimate> estimateProgress() const;
};

// Reads the purge progress rows of the five days before now; database errors reach the caller.
PurgeDurationStats getPreviousPurgeDurations(da::IDatabaseServerData& data, utils::TimePoint now);

}  // namespace tasks
