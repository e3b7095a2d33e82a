#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cloudutils
{

// The module information cache's counters since they were last handed out.
struct ModuleInfoCacheStatistics
{
    enum Counter : std::size_t
    {
        StorageLoads = 0,             // lookups that missed the entry map
        MetadataRequests = 1,         // getModuleMetadata
        RepunetRequests = 2,          // getModuleRepunet
        LoadsAndOnDemandQueries = 3,  // storage loads plus on-demand reputation lookups
        Unused = 4,                   // stays 0
        OnDemandQueries = 5,          // on-demand reputation lookups
        UnrecognisedAnswers = 6,      // on-demand answers with age 0 (or without a record)
        SafeFlagTargetLoads = 7,      // safe-flag target loads from the storage
        SafeFlagTargetRequests = 8,   // safe-flag target requests
        EvictionRuns = 9,
        Count = 10,
    };

    std::array<std::uint32_t, Count> counters{};

    std::uint32_t operator[](Counter counter) const noexcept { return counters[counter]; }
};

}  // namespace cloudutils
