#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/scheduler/PeriodicTask.h"
#include "common/utils/ITimeSource.h"

namespace utils
{
class ConfigurationManager;
}

namespace telemetry
{

// Logs, at Info, the bytes that each tracked type holds, largest first, with their total.
class MemoryAllocationsReportTask : public utils::PeriodicTask
{
public:
    // Interval: Server.MemoryAllocationsReportInterval (60 s); the first run at `now`.
    MemoryAllocationsReportTask(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                utils::TimePoint now, utils::ITimeSource& time);
    ~MemoryAllocationsReportTask() override;

    // One report.
    void task();

    // " NAME: N KB;" per counter, largest first, then the total; nothing for no counters. Negative counts
    // are reported as 0.
    static std::optional<std::string> formatReport(std::vector<std::pair<std::string, std::int64_t>> counters);
};

}  // namespace telemetry
