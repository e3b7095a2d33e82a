#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/trace/TraceTask.h"
#include "platform/TraceProvider.h"

// The events of the performance trace provider and the helpers instrumented code writes them with.
// Payloads, in field order (every other event has none):
//   NumberOfEvents: UInt32 - Info of MySql_saveModules, _saveModulePaths, _saveProcesses, _saveLoadedModules,
//       _saveModulesFirstSeenAndFirstExecuted, _saveEvents, _saveProcessStatistics, _saveSeenModules
//   modified: UInt32 - Info of MySql_saveModuleStatistics
//   all, written: UInt32 - Info of MySql_saveModuleMetadata, MySql_saveRepunetToModulesInfo
//   all, found: UInt32 - Info of MySql_findExistingDlls
//   QueueLength: UInt32, QueueName: AnsiString - Info of DatabaseQueueLengthTask
//   string: AnsiString - Info of PeriodicSchedulerTask, BanHashRequest, JG_executeStatement_Task; Start and
//       Stop of TS_MySqlWriter; Start of JG_executeStatement
//   uint64: UInt64 - Info of Agent_Performance, NumberOfEventsInfo, MySql_saveProcessAccess
//   EventName: AnsiString, Value: UInt32 - Info of ProcessEventsStatistics
//   ProcessCacheSize, GetLastProcessInfoQueries, ProcessesTakenFromCache, ProcessesRetrievedFromDatabase:
//       UInt32 - Start of MySql_processCacheStatistics
//   Verbose, URL, IP: AnsiString - Info of SrvPerf_HTTP_REQUEST_MONITORING
//   Verbose, URL, UserUuid: AnsiString - Info of SrvPerf_HTTP_REQUEST_MONITORING_W_USER
namespace trace
{

enum class Group : std::uint8_t
{
    GeneralInfo = 0,
    MySqlWriter = 1,
    JGQuery = 2,
    HttpREST = 3,
};

enum class Opcode : std::uint8_t
{
    Info = 0,
    Start = 1,
    Stop = 2,
};

struct TaskEvents
{
    Task task;
    const char* name;
    Group group;
    std::int16_t startId;
    std::int16_t stopId;
    std::int16_t infoId;
    std::int16_t secondStartId;
};

std::span<const TaskEvents> allTaskEvents() noexcept;
const TaskEvents* findTaskEvents(Task task) noexcept;
// The descriptor of a task's event, when the task has one with that opcode.
std::optional<platform::TraceEventDescriptor> eventOf(Task task, Opcode opcode) noexcept;

bool isEnabled(Task task) noexcept;
void writeStart(Task task, const std::vector<platform::TraceField>& fields = {});
void writeStop(Task task, const std::vector<platform::TraceField>& fields = {});
void writeInfo(Task task, const std::vector<platform::TraceField>& fields = {});

// Start at construction, Stop at destruction.
class ScopedTrace
{
public:
    explicit ScopedTrace(Task task) : m_task(task) { writeStart(task); }
    ~ScopedTrace() { writeStop(m_task); }
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;

private:
    Task m_task;
};

}  // namespace trace
