/*
 * Samples the CPU and memory use of the processes in m_measured, a list that is refreshed at the
 * start of each run. CPU use needs two readings with a pause between them, while memory is read
 * once. Each value goes out twice: through report with its measurement kind, and through addSample
 * as a telemetry sample under the process name. The reporter and the pause are injected functions,
 * so a run can do without the real system and the real wait.
 */
#include "cloud/telemetry/CPUAndMemoryUsageMeasurmentTask.h"

#include <thread>

#include "common/reporting/IReporting.h"
#include "platform/sysinfo/SystemInfoReporter.h"

namespace telemetry
{

CPUAndMemoryUsageMeasurmentTask::CPUAndMemoryUsageMeasurmentTask(
    IReporting& reporting, telemetry::ITelemetryClient& client,
    da::DataAreaSupplier<da::IDatabaseServerData> databaseServer, std::string dbProcessName,
    MeasurementCallback callback, ReporterFactory reporterFactory, Sleeper sleeper, utils::TimePoint now,
    utils::ITimeSource& time)
    : SystemInfoBasedTask(reporting, "CPUAndMemoryUsageMeasurmentTask", client, std::move(databaseServer),
                          std::move(dbProcessName), std::move(callback), now, time),
      m_reporterFactory(reporterFactory ? std::move(reporterFactory) : ReporterFactory([] {
          return std::make_unique<machine_data::SystemInfoReporter>();
      })),
      m_sleeper(sleeper ? std::move(sleeper)
                        : Sleeper([](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }))
{
}

CPUAndMemoryUsageMeasurmentTask::~CPUAndMemoryUsageMeasurmentTask()
{
    // The wait belongs in this destructor: a run calls the overridden measure and uses
    // m_reporterFactory and m_sleeper, which are destroyed once this body ends.
    waitForRun();
}

void CPUAndMemoryUsageMeasurmentTask::measure()
{
    // A reporter per run, so that every run measures over its own window.
    const auto reporter = m_reporterFactory();
    const auto cores = reporter->getCpuInfo().physicalCores;
    // A core count of zero is refused because the usage is divided by it below.
    if (!updateMeasuredProcesses(*reporter) || !cores || *cores == 0)
    {
        const auto error = reporter->getLastSystemError();
        reporting().error("System info reporter error {}. {}", error.code, error.message);
        return;
    }

    // The first reading only opens each process's window and its result is dropped. All processes
    // share the one pause, so a run's length does not grow by a second per process.
    for (const auto& process : m_measured)
        reporter->getProcessCpuUsage(process.processId);
    m_sleeper(std::chrono::seconds(1));

    for (const auto& process : m_measured)
    {
        if (const auto usage = reporter->getProcessCpuUsage(process.processId))
        {
            // Usage is spread over the physical cores and truncated: 150 on 4 cores is 37.5 and is
            // reported as 37. A process without a reading is skipped, and its memory is still
            // tried.
            const auto value = static_cast<std::uint64_t>(*usage / static_cast<double>(*cores));
            report(value, process.cpuType);
            addSample("/Cpu_Usage", process.name, value);
        }
        if (const auto bytes = reporter->getProcessMemoryUsage(process.processId))
        {
            report(*bytes, process.memoryType);
            addSample("/Memory_Load", process.name, *bytes);
        }
    }
}

}  // namespace telemetry
