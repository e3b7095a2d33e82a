#pragma once

#include <cstdint>

#include "agents/remediations/IConsoleTasks.h"
#include "common/vocabulary/tasks/TaskVocabulary.h"

namespace remediations
{

// What one of the management console's computer tasks is: the action name, the console task, the audit
// kind, the permission object a user needs Write on (besides Use on the groups and computers) and the verb
// of the failure message "Machine {} cannot be {}, {}.".
struct MendrixTaskSpec
{
    const char* name;
    ConsoleTask task;
    utils::AgentTaskType kind;
    std::uint64_t writeRight;
    const char* verb;
};

// One tag type per task, so that each has its own handler class.
template <const MendrixTaskSpec& Spec>
struct MendrixTask
{
    static constexpr const char* name = Spec.name;
    static constexpr ConsoleTask task = Spec.task;
    static constexpr utils::AgentTaskType kind = Spec.kind;
    static constexpr std::uint64_t writeRight = Spec.writeRight;
    static constexpr const char* verb = Spec.verb;
};

namespace mendrix_tasks
{
using Kind = utils::AgentTaskType;

inline constexpr MendrixTaskSpec kLogOut{"logOutUser", ConsoleTask::LogOutUser, Kind::LogOut, 0x2049, "Log out user"};
inline constexpr MendrixTaskSpec kIntegrate{"integrate", ConsoleTask::Reintegrate, Kind::EndIsolate, 0x2044,
                                            "remove from network isolation"};
inline constexpr MendrixTaskSpec kIsolate{"isolate", ConsoleTask::Isolate, Kind::Isolate, 0x2043,
                                          "isolated from the network"};
inline constexpr MendrixTaskSpec kProbelogLog{"probeloglog", ConsoleTask::ProbelogLog, Kind::GenerateProbelogLog,
                                              0x2008, "logged by Probelog"};
inline constexpr MendrixTaskSpec kScan{"scan", ConsoleTask::Scan, Kind::Scan, 0x2002, "scanned"};
inline constexpr MendrixTaskSpec kShutdown{"shutdown", ConsoleTask::Shutdown, Kind::Shutdown, 0x2035, "shut down"};
// Rebooting and shutting down share one permission object.
inline constexpr MendrixTaskSpec kReboot{"reboot", ConsoleTask::Reboot, Kind::Reboot, 0x2035, "rebooted"};
}  // namespace mendrix_tasks

using MendrixLogOut = MendrixTask<mendrix_tasks::kLogOut>;
using MendrixIntegrate = MendrixTask<mendrix_tasks::kIntegrate>;
using MendrixIsolate = MendrixTask<mendrix_tasks::kIsolate>;
using MendrixProbelogLog = MendrixTask<mendrix_tasks::kProbelogLog>;
using MendrixTaskScan = MendrixTask<mendrix_tasks::kScan>;
using MendrixTaskShutdown = MendrixTask<mendrix_tasks::kShutdown>;
using MendrixTaskReboot = MendrixTask<mendrix_tasks::kReboot>;

}  // namespace remediations
