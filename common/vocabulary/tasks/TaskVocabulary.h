#pragma once

#include "common/vocabulary/NameTable.h"

#include <cstdint>

namespace utils
{

// Kind of task the server sends to agents.
enum class AgentTaskType : std::int32_t
{
    Unknown = 0,
    KillProcess = 1,
    BanHashes = 2,
    Reboot = 3,
    Shutdown = 4,
    WakeUpCall = 5,
    Scan = 6,
    GenerateProbelogLog = 7,
    Isolate = 8,
    EndIsolate = 9,
    SubmitToSandvault = 10,
    LogOut = 11,
};

inline constexpr auto agentTaskTypeNames = vocabulary::makeNameTable<AgentTaskType>({
    {AgentTaskType::BanHashes, "BanHashes"},
    {AgentTaskType::WakeUpCall, "WakeUpCall"},
    {AgentTaskType::KillProcess, "KillProcess"},
    {AgentTaskType::Reboot, "Reboot"},
    {AgentTaskType::Scan, "Scan"},
    {AgentTaskType::Shutdown, "Shutdown"},
    {AgentTaskType::GenerateProbelogLog, "GenerateProbelogLog"},
    {AgentTaskType::Isolate, "Isolate"},
    {AgentTaskType::EndIsolate, "EndIsolate"},
    {AgentTaskType::SubmitToSandvault, "SubmitToSandvault"},
    {AgentTaskType::LogOut, "Log out"},
    {AgentTaskType::Unknown, "Unknown"},
});

}  // namespace utils

namespace da
{

// Kind of a user's background task.
enum class BackgroundTaskType : std::int32_t
{
    RuleMatching = 1,
    Search = 2,
    ResolveExclusions = 4,
};

// State of a user's background task (rule re-matching, search...). The task managers also store
// Failed, which has no text form.
enum class BackgroundTaskState : std::int32_t
{
    Pending = 0,
    Running = 1,
    Paused = 2,
    Completed = 3,
    MaxAlarmsReached = 4,
    Removed = 5,
    Failed = 6,
};

inline constexpr auto backgroundTaskStateNames = vocabulary::makeNameTable<BackgroundTaskState>({
    {BackgroundTaskState::Completed, "Completed"},
    {BackgroundTaskState::Paused, "Paused"},
    {BackgroundTaskState::MaxAlarmsReached, "MaxAlarmsReached"},
    {BackgroundTaskState::Pending, "Pending"},
    {BackgroundTaskState::Removed, "Removed"},
    {BackgroundTaskState::Running, "Running"},
});

}  // namespace da
