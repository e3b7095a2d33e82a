#pragma once

#include <cstdint>

#include "eventwriter/delayed/ModuleSeenData.h"

namespace eventwriter
{

// One statistics record of a module, for a computer or for a group of computers.
class IModuleStatistics
{
public:
    virtual ~IModuleStatistics() = default;
    virtual std::int64_t moduleId() const = 0;
    // The computer's node id in a per-computer record, the group's node id in a global record.
    virtual std::int32_t groupId() const = 0;
    virtual const ModuleSeenData& seenData() const = 0;
    virtual const ModuleCounters& counters() const = 0;
    virtual std::int32_t seenCount() const = 0;
    virtual std::int32_t executedCount() const = 0;
};

}  // namespace eventwriter
