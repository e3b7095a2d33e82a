#pragma once

#include <cstdint>

#include "agents/remediations/IConsoleTasks.h"
#include "common/vocabulary/tasks/TaskVocabulary.h"

namespace remediations
{

// The management console's computer tasks, one tag type each: the action name, the console task, the audit
// kind, the permission object a user needs Write on (besides Use on the groups and computers) and the verb
// of the failure message "Machine {} cannot be {}, {}.".
struct MendrixLogOut
{
    static constexpr const char* name = "logOutUser";
    static constexpr ConsoleTask task = ConsoleTask::LogOutUser;
    static constexpr utils::AgentTaskType kind = utils::AgentTaskType::LogOut;
    static constexpr std::uint64_t writeRight = 0x2049;
    static constexpr const char* verb = "Log out user";
};

struct MendrixIntegrate
{
    static constexpr const char* name = "integrate";
    static constexpr ConsoleTask task = ConsoleTask::Reintegrate;
    static constexpr utils::AgentTaskType kind = utils::AgentTaskType::EndIsolate;
    static constexpr std::uint64_t writeRight = 0x2044;
    static constexpr const char* verb = "remove from network isolation";
};

struct MendrixIsolate
{
    static constexpr const char* name = "isolate";
    static constexpr ConsoleTask task = ConsoleTask::Isolate;
    static constexpr utils::AgentTaskType kind = utils::AgentTaskType::Isolate;
    static constexpr std::uint64_t writeRight = 0x2043;
    static constexpr const char* verb = "isolated from the network";
};

struct MendrixProbelogLog
{
    static constexpr const char* name = "probeloglog";
    static constexpr ConsoleTask task = ConsoleTask::ProbelogLog;
    static constexpr utils::AgentTaskType kind = utils::AgentTaskType::GenerateProbelogLog;
    static constexpr std::uint64_t writeRight = 0x2008;
    static constexpr const char* verb = "logged by Probelog";
};

struct MendrixTaskScan
{
    static constexpr const char* name = "scan";
    static constexpr ConsoleTask task = ConsoleTask::Scan;
    static constexpr utils::AgentTaskType kind = utils::AgentTaskType::Scan;
    static constexpr std::uint64_t writeRight = 0x2002;
    static constexpr const char* verb = "scanned";
};

struct MendrixTaskShutdown
{
    static constexpr const char* name = "shutdown";
    static constexpr ConsoleTask task = ConsoleTask::Shutdown;
    static constexpr utils::AgentTaskType kind = utils::AgentTaskType::Shutdown;
    static constexpr std::uint64_t writeRight = 0x2035;
    static constexpr const char* verb = "shut down";
};

struct MendrixTaskReboot
{
    static constexpr const char* name = "reboot";
    static constexpr ConsoleTask task = ConsoleTask::Reboot;
    static constexpr utils::AgentTaskType kind = utils::AgentTaskType::Reboot;
    // Rebooting and shutting down share one permission object.
    static constexpr std::uint64_t writeRight = 0x2035;
    static constexpr const char* verb = "rebooted";
};

}  // namespace remediations
