#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/AlarmDashboardRecords.h"

namespace groups
{
class INode;
}  // namespace groups

namespace da
{

// The alarm dashboards. The calling rules are those of DataAreas.
class IAlarmDashboardsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IAlarmDashboardsData() = default;

    // Alarm dashboards and details.
    // One entry per day after the first of `days` (local key -> UTC text, in key order), the count of the
    // day's row chosen by `type`, zero for days without a row.
    // An empty frame asks nothing of the database.
    virtual std::vector<da::DailyObjects> getAlarmsTimeline(const std::map<std::string, std::string>& days,
                                                            da::AlarmTimelineType type) = 0;
    // The resolved and unresolved alarms since `periodStart` of the computers in the groups; nothing to do
    // without a group.
    virtual std::vector<da::ResolvedUnresolvedAlarms>
    getResolvedUnresolvedAlarms(const std::string& periodStart,
                                const std::vector<std::shared_ptr<groups::INode>>& groups) = 0;
    // Empty when there is no such alarm.
    virtual std::optional<da::AlarmGroupAndProcess> getGroupAndProcessForAlarm(std::int32_t alarmId) = 0;
    // Per alarm of the list the malicious target its rule names; alarms whose rule names none are left out.
    virtual std::unordered_map<std::int32_t, da::AlarmMaliciousTarget>
    getAlarmsMaliciousTarget(const std::vector<std::int32_t>& alarmIds) = 0;
    // Whether the alarm is its detection's primary one; empty when there is no such alarm.
    virtual std::optional<bool> isAlarmPrimary(std::int32_t alarmId) = 0;
    // Empty when there is no such alarm.
    virtual std::optional<std::string> getAlarmParentProcessCommandLine(std::int32_t alarmId) = 0;
};

}  // namespace da
