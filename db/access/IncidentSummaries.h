/*
 * Plain records that carry what incident views show of related computers, modules, processes and
 * detections. They hold values only and own their texts, so they can outlive the result set they
 * were filled from.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/system/OsFamily.h"
#include "db/access/RulesContentRecords.h"

namespace da
{

// The objects related to an incident, as the incident views list them.

struct IncidentComputer
{
    std::int32_t id = 0;
    std::optional<boost::uuids::uuid> uuid;
    std::string name;
    machine_data::OsFamily osFamily = machine_data::OsFamily::Any;
    std::string groupName;
    std::int32_t status = 0;
    bool supportsNetworkIsolation = false;
};

struct IncidentModule
{
    // The optional fields below keep a missing value apart from false or zero: blocked can be
    // true, false or not known.
    std::int64_t id = 0;
    utils::UniqueModuleIdentifier moduleHash;
    std::optional<std::string> name;
    std::optional<std::int32_t> processSignType;
    std::optional<std::int32_t> cloudReputation;
    std::optional<bool> blocked;
    std::int32_t status = 0;
};

struct IncidentProcess
{
    std::int64_t processId = 0;
    std::string moduleName;
    // A separate number from processId, which is 64 bits wide.
    std::int32_t systemProcessId = 0;
    std::optional<std::uint32_t> integrityLevel;
    std::uint32_t status = 0;
    std::string computerName;
};

struct IncidentAlarm
{
    std::int32_t severity = 0;
    std::int32_t severityScore = 0;
    std::int32_t id = 0;
    std::int32_t userType = 0;
    std::string alarmDescription;
    // Empty when there are none.
    std::vector<MitreField> mitreFields;
};

}  // namespace da
