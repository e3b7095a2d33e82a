#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rules
{

// One value an alarm offers to automatic exclusions: the position of the field in
// da::AlarmExclusionProperties::values. Groups of eight repeat the process items for the parent (11),
// the WMI client (21) and the target of a process-open access (30).
enum class AlarmProperty : std::uint8_t
{
    fileName = 0,
    filePath = 1,
    commandLine = 2,
    signerName = 3,
    signType = 4,
    sha1 = 5,
    sha256 = 6,
    isNotCompromised = 7,
    computerId = 8,
    groupId = 9,
    userName = 10,
    parentFileName = 11,
    parentFilePath = 12,
    parentCommandLine = 13,
    parentSignerName = 14,
    parentSignType = 15,
    parentSha1 = 16,
    parentSha256 = 17,
    parentIsNotCompromised = 18,
    wmiQuery = 19,
    clientFileName = 21,
    clientFilePath = 22,
    clientCommandLine = 23,
    clientSignerName = 24,
    clientSignType = 25,
    clientSha1 = 26,
    clientSha256 = 27,
    clientIsNotCompromised = 28,
    accessRight = 29,
    targetFileName = 30,
    targetFilePath = 31,
    targetCommandLine = 32,
    targetSignerName = 33,
    targetSignType = 34,
    targetSha1 = 35,
    targetSha256 = 36,
    targetIsNotCompromised = 37,
    moduleFileName = 38,
    moduleFilePath = 39,
    moduleSignerName = 40,
    moduleSignType = 41,
    moduleSha1 = 42,
    moduleSha256 = 43,
    moduleAge = 44,
    modulePopularity = 45,
    moduleReputation = 46,
};

// The property a setting name selects (the name already lower case); nothing for an unknown name.
std::optional<AlarmProperty> findAlarmProperty(std::string_view name);

// The first setting name of the property, as log lines and descriptions print it.
std::string_view alarmPropertyName(AlarmProperty property);

// True for the four "isnotcompromised" fields.
bool isBooleanProperty(AlarmProperty property);

// The text under which a value is counted: command lines fold ASCII case and runs of white space,
// WMI queries for one process lose the process id; other values stay as they are.
std::string normalizePropertyValue(AlarmProperty property, std::string_view value);

}  // namespace rules
