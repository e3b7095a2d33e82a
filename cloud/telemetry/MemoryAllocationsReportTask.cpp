/*
 * Periodically logs how many bytes each allocation counter holds, at an interval taken from the
 * configuration. Each run takes a snapshot of the counters, and formatReport, which uses no task
 * state, turns it into a single line of text.
 */
#include "cloud/telemetry/MemoryAllocationsReportTask.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/memory/AllocationCounter.h"
#include "common/reporting/IReporting.h"

namespace telemetry
{

MemoryAllocationsReportTask::MemoryAllocationsReportTask(IReporting& reporting,
                                                         const utils::ConfigurationManager& configuration,
                                                         utils::TimePoint now, utils::ITimeSource& time)
    : utils::PeriodicTask(
          [this] { task(); }, reporting, "MemoryAllocationsReportTask", {},
          configuration.getDuration("Server", "MemoryAllocationsReportInterval", utils::Ticks(600'000'000)), now, time)
{
}

MemoryAllocationsReportTask::~MemoryAllocationsReportTask()
{
    // A run calls task on this object, so it must finish before destruction goes on.
    waitForRun();
}

// Lists counters from largest to smallest: 5000, 2048 and -5 bytes are shown as 4, 2 and 0 KB,
// with a total of 6 KB.
std::optional<std::string>
MemoryAllocationsReportTask::formatReport(std::vector<std::pair<std::string, std::int64_t>> counters)
{
    if (counters.empty())
        return std::nullopt;
    std::int64_t total = 0;
    for (auto& [name, bytes] : counters)
    {
        // Negative counters become zero before they are added, so they cannot lower the total.
        bytes = std::max<std::int64_t>(bytes, 0);
        total += bytes;
    }
    std::sort(counters.begin(), counters.end(),
              [](const auto& left, const auto& right) { return left.second > right.second; });
    fmt::memory_buffer text;
    for (const auto& [name, bytes] : counters)
        fmt::format_to(std::back_inserter(text), " {}: {} KB;", name, bytes / 1024);
    // The total is divided once from the byte sum, so it can exceed the sum of the shown figures:
    // two counters of 1000 bytes show 0 KB each and 1 KB in total.
    fmt::format_to(std::back_inserter(text), " {}: {} KB;", "Total", total / 1024);
    return fmt::to_string(text);
}

void MemoryAllocationsReportTask::task()
{
    // With no counters there is no report, and nothing is logged.
    const auto report = formatReport(vqalloc::track::AllocationCounter::snapshot());
    if (report)
        reporting().info("Allocations:{}", *report);
}

}  // namespace telemetry
