#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/system/OsFamily.h"
#include "db/access/EventSummary.h"

namespace da
{

// One process of a detection's remediation: the detected one or its parent.
struct RemediationProcess
{
    std::int64_t processId = 0;
    std::int32_t systemProcessId = 0;
    std::string processName;
    std::int64_t moduleId = 0;
    std::string moduleName;
    std::int32_t moduleStatus = 0;
    std::optional<std::array<std::uint8_t, 20>> moduleSha1;
    std::optional<std::array<std::uint8_t, 32>> moduleSha256;
    std::optional<std::int32_t> moduleRpReputation;
    std::optional<std::int32_t> moduleSignatureType;
};

// What the console offers to remedy a detection: the computer, the two processes and the event.
struct RemediationInfo
{
    std::int32_t alarmId = 0;
    std::int32_t computerId = 0;
    std::string computerName;
    std::int32_t computerStatus = 0;
    machine_data::OsFamily computerOsFamily = machine_data::OsFamily::Any;
    bool supportsNetworkIsolation = false;
    std::u16string maliciousProcess;
    RemediationProcess current;
    RemediationProcess parent;
    EventSummary event;
};

// The remediation facts of an alarm with the definition text of the rule that raised it.
struct AlarmRemediation
{
    RemediationInfo info;
    std::string ruleDefinition;
};

}  // namespace da
