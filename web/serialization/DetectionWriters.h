#pragma once

#include <cstdint>

#include "db/access/Alarm.h"
#include "db/access/EventSummary.h"
#include "db/access/IncidentSummaries.h"
#include "db/access/RemediationInfo.h"
#include "db/access/RulesContentRecords.h"

class ISerializer;

namespace web
{

// Writers of detections (alarms): the full detection of the detection page, the short one an incident
// lists, the remediation data and the stored event a detection shows.

ISerializer& serializeAlarm(ISerializer& serializer, const da::Alarm& alarm);
// {"severity", "severityScore", "id", "userType", "alarmDescription", "mitreFields"}
ISerializer& serializeIncidentAlarm(ISerializer& serializer, const da::IncidentAlarm& alarm);
ISerializer& serializeRemediationInfo(ISerializer& serializer, const da::RemediationInfo& info);
ISerializer& serializeRemediationProcess(ISerializer& serializer, const da::RemediationProcess& process);
// {"id", "timestamp", "processId", "systemProcessId", "processName", "process", "operation", "arguments"}
ISerializer& serializeEventSummary(ISerializer& serializer, const da::EventSummary& event);

// Stores the score and the severity level it falls in (see da::severityClassOfScore) on any record
// with a severity pair.
template <typename Record>
void setSeverityFromScore(Record& record, std::int32_t score)
{
    record.severityScore = score;
    record.severity = da::severityClassOfScore(score);
}

}  // namespace web
