#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/access/ProcessRecords.h"

namespace da
{

// How often one process acted on a value, with the parameters of those actions.
struct ProcessQuantity
{
    ActivityProcess process;
    std::uint32_t counter = 0;
    std::vector<std::string> parameters;
};

// One file, key, address, URL or name acted on, by whom, and the first event that shows it.
struct ActivityEntry
{
    std::string value;
    std::vector<ProcessQuantity> processesAndQuantities;
    std::int64_t firstEventId = 0;
};

// The activity of a module or process, grouped by kind.
struct ActivitySummary
{
    std::vector<ActivityEntry> fileModifications;
    std::vector<ActivityEntry> fileReads;
    std::vector<ActivityEntry> regKeysModifications;
    std::vector<ActivityEntry> networkConnections;
    std::vector<ActivityEntry> urlConnections;
    std::vector<ActivityEntry> droppedExecutables;
    std::vector<ActivityEntry> dnsResolutions;
};

}  // namespace da
