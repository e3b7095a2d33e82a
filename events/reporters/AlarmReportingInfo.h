#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/access/ConsoleSyncRecords.h"

namespace da
{

// An alarm as it is reported to operators: what the alarm line prints.
struct AlarmReportingInfo
{
    std::int32_t severityScore = 0;
    std::int64_t time = 0;  // 100-ns ticks since 1970
    std::string ruleName;   // UTF-8
    boost::uuids::uuid alarmUuid{};
    std::int64_t alarmId = 0;
    boost::uuids::uuid computerUuid{};
    utils::UniqueModuleIdentifier moduleIdentifier;  // of the process's image
    std::string imagePath;                           // UTF-8
    std::string userName;                            // UTF-8, the owner of the process
    // What the alarm reporting batches read besides; the cloud console shows them with the alert.
    std::int64_t computerSeverityScore = 0;
    std::string triggerEvent;
    std::string operation;
    std::string commandLine;
    // The detection-type specific details: only from the extended batch.
    std::optional<ExtendedDetectionInfo> extended;
};

}  // namespace da
