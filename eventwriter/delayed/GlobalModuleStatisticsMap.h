/*
 * Defines the hash map in which module figures are summed, one entry for each pair of group and
 * module.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "eventwriter/delayed/ModuleSeenData.h"

namespace eventwriter
{

// The key of a module's figures summed over a group of computers.
struct GlobalModuleStatisticsKey
{
    std::int32_t groupId = 0;
    std::int64_t moduleId = 0;

    bool operator==(const GlobalModuleStatisticsKey&) const = default;
};

struct GlobalModuleStatisticsKeyHash
{
    std::size_t operator()(const GlobalModuleStatisticsKey& key) const noexcept
    {
        // The shifted terms make the mix depend on which id is which. A plain xor would give group
        // 1 with module 2 and group 2 with module 1 the same hash wherever std::hash returns
        // integers unchanged.
        const std::size_t module = std::hash<std::int64_t>{}(key.moduleId);
        return module ^
               (std::hash<std::int32_t>{}(key.groupId) + 0x9e3779b97f4a7c15ULL + (module << 6) + (module >> 2));
    }
};

struct GlobalModuleStatisticsEntry
{
    ModuleSeenData seenData;
    ModuleCounters counters{};
    std::int32_t seenCount = 0;
    std::int32_t executedCount = 0;
};

using GlobalModuleStatisticsMap =
    std::unordered_map<GlobalModuleStatisticsKey, GlobalModuleStatisticsEntry, GlobalModuleStatisticsKeyHash>;

}  // namespace eventwriter
