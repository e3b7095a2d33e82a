#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "db/access/AlarmResolution.h"
#include "db/access/AuditActor.h"

namespace da
{
struct AlarmRemediation;
}  // namespace da

namespace da
{

// Alarm lookups, counts per rule and the console's changes of priority, global mark and resolution. The calling rules
// are those of DataAreas.
class IAlarmLookupsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IAlarmLookupsData() = default;

    // Alarm lookups, counts per rule and the console's changes of priority and global mark.
    // What the console's remediation offers for an alarm: its computer, its process and the parent, the
    // event's id, and the rule's definition text; empty when there is no such alarm.
    virtual std::optional<da::AlarmRemediation> getAlarmRemediationInfo(std::int32_t alarmId) = 0;
    // The alarm with that UUID (the nil UUID is looked up as NULL); empty when there is none.
    virtual std::optional<std::int32_t> getAlarmByUuid(const boost::uuids::uuid& uuid) = 0;
    // The trigger times of the alarms with those UUIDs, in no particular order; rows without a time are
    // left out. An empty list asks nothing of the database.
    virtual std::vector<utils::TimePoint> getAlarmsTriggerTimeByUuids(const std::vector<boost::uuids::uuid>& uuids) = 0;
    // (rule id, count) of the rule alarms triggered between from and to, on the computers of groupIds (all
    // when empty).
    virtual std::vector<std::pair<std::int32_t, std::int64_t>>
    getAlarmsCountForGivenPeriod(utils::TimePoint from, utils::TimePoint to,
                                 const std::vector<std::int32_t>& groupIds) = 0;
    // The UUIDs of those alarms (nil where an alarm has none); an empty list asks nothing of the database.
    virtual std::vector<boost::uuids::uuid> getAlarmUuidsByIds(const std::vector<std::int32_t>& alarmIds) = 0;
    // Sets the priority of the alarms; one audit record per alarm when an actor is given. False when the audit
    // records could not be stored and the change was undone.
    virtual bool updateAlarmWithPriority(const std::vector<std::int64_t>& alarmIds, std::int32_t priority,
                                         const da::AuditActor* actor) = 0;
    // Marks the alarms as concerning every computer.
    virtual void markAlarmsAsGlobal(const std::vector<std::int64_t>& alarmIds) = 0;

    // Alarm marking from the console.
    // Marks the alarms resolved or unresolved in one batch and answers how many alarms the batch changed.
    // With an actor, one audit record per entry that named a changed alarm, stored with the change; empty
    // when those records could not be stored and the change was undone.
    virtual std::optional<std::uint64_t> updateAlarmWithResolved(const std::vector<da::AlarmResolutionInfo>& alarms,
                                                                 const da::AuditActor* actor) = 0;
};

}  // namespace da
