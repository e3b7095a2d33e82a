#pragma once

#include <cstdint>

namespace eventwriter
{

// Lookup counters of one writer; the worker's lookups count, the front logs them when it goes.
struct ETWCacheStats
{
    std::int32_t cacheSize = 0;
    std::int32_t processMisses = 0;
    std::int32_t processHits = 0;
    std::int32_t processesFromDatabase = 0;
    std::int32_t sha1Hits = 0;
    std::int32_t sha1Misses = 0;
    std::int32_t pathTokenHits = 0;
    std::int32_t pathTokenMisses = 0;
    std::int32_t userHits = 0;
    std::int32_t userMisses = 0;
};

}  // namespace eventwriter
