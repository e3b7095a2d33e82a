#pragma once

#include <cstdint>

#include "eventwriter/delayed/ISqlDelayedWriter.h"

namespace eventwriter
{
class IModuleStatistics;
}  // namespace eventwriter

namespace eventwriter
{

// The server-wide module statistics per group of computers, fed by every writer's per-computer save.
class GlobalSqlModulesStatisticsWriter : public ISqlDelayedWriter
{
public:
    // Adds the figures of a per-computer record to the module's entry of the group.
    virtual void add(std::int32_t groupId, const IModuleStatistics& statistics) = 0;
};

}  // namespace eventwriter
