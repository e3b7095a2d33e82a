#include "cloud/telemetry/SystemInfoBasedTask.h"

#include "common/utils/TextConversion.h"
#include "db/access/IDatabaseServerData.h"
#include "platform/sysinfo/ISystemInfoReporter.h"

namespace telemetry
{

bool SystemInfoBasedTask::updateMeasuredProcesses(machine_data::ISystemInfoReporter& reporter)
{
    const auto running = reporter.getRunningProcesses();
    if (!running)
        return false;

    if (m_measured.size() == m_kinds.size())
    {
        bool allRunning = true;
        for (const auto& process : m_measured)
        {
            auto found = running->find(process.processId);
            allRunning =
                allRunning && found != running->end() && utils::equalsIgnoringAsciiCase(found->second, process.name);
        }
        if (allRunning)
            return true;
    }

    m_measured.clear();
    std::uint32_t dbProcessId = 0;
    if (m_dbLocal && m_databaseServer)
        dbProcessId = m_databaseServer()->getSqlProcessId().value_or(0);

    for (const auto& [id, name] : *running)
    {
        const MeasuredProcessKind* kind = nullptr;
        for (const auto& candidate : m_kinds)
            if (utils::equalsIgnoringAsciiCase(candidate.name, name))
            {
                kind = &candidate;
                break;
            }
        if (kind == nullptr)
            continue;
        // Of several processes named like the database server, only the one serving our database counts.
        if (utils::equalsIgnoringAsciiCase(kind->name, m_dbProcessName) && id != dbProcessId)
            continue;
        m_measured.push_back({id, kind->name, kind->cpuType, kind->memoryType});
        if (m_measured.size() == m_kinds.size())
            break;
    }
    return true;
}

}  // namespace telemetry
