#pragma once

#include <cstdint>

#include "db/access/Alarm.h"
#include "db/access/EventSummary.h"
#include "db/access/IncidentSummaries.h"
#include "db/access/RemediationInfo.h"
#include "db/access/RulesContentRecords.h"

namespace utils
{
class ISerializer;
}

namespace web
{

// Writers of detections (alarms): the full detection of the detection page, the short one an incident
// lists, the remediation data and the stored event a detection shows.

utils::ISerializer& serializeAlarm(utils::ISerializer& serializer, const da::Alarm& alarm);
// {"severity", "severityScore", "id", "userType", "alarmDescription", "mitreFields"}
utils::ISerializer& serializeIncidentAlarm(utils::ISerializer& serializer, const da::IncidentAlarm& alarm);
utils::ISerializer& serializeRemediationInfo(utils::ISerializer& serializer, const da::RemediationInfo& info);
utils::ISerializer& serializeRemediationProcess(utils::ISerializer& serializer, const da::RemediationProcess& process);
// {"id", "timestamp", "processId", "systemProcessId", "processName", "process", "operation", "arguments"}
utils::ISerializer& serializeEventSummary(utils::ISerializer& serializer, const da::EventSummary& event);

// Stores the score and the severity level it falls in (see da::severityClassOfScore) on any record
// with a severity pair.
template <typename Record>
void setSeverityFromScore(Record& record, std::int32_t score)
{
    record.severityScore = score;
    record.severity = da::severityClassOfScore(score);
}

}  // namespace web
