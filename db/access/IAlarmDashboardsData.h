#pragma once

#include <cstdint>
#include <map>
#include <memory>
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

// The alarm dashboards. The calling rules are those of IDataAccess.
class IAlarmDashboardsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IAlarmDashboardsData() = default;

    // Alarm dashboards and details.
    // One entry per day after the first of `days` (local key -> UTC text, in key order), the count of the
    // day's row chosen by `type`, zero for days without a row.
    virtual bool getAlarmsTimeline(std::vector<da::DailyObjects>* timeline,
                                   const std::map<std::string, std::string>& days, da::AlarmTimelineType type) = 0;
    // The resolved and unresolved alarms since `periodStart` of the computers in the groups; nothing to do
    // without a group.
    virtual bool getResolvedUnresolvedAlarms(std::vector<da::ResolvedUnresolvedAlarms>* result,
                                             const std::string& periodStart,
                                             const std::vector<std::shared_ptr<groups::INode>>& groups) = 0;
    virtual bool getGroupAndProcessForAlarm(std::int32_t alarmId, std::int32_t* groupId, std::int64_t* processId) = 0;
    // Per alarm of the list the malicious target its rule names; alarms whose rule names none are left out.
    virtual bool getAlarmsMaliciousTarget(const std::vector<std::int32_t>& alarmIds,
                                          std::unordered_map<std::int32_t, da::AlarmMaliciousTarget>* targets) = 0;
    virtual bool isAlarmPrimary(std::int32_t alarmId, bool* primary) = 0;
    virtual bool getAlarmParentProcessCommandLine(std::int32_t alarmId, std::string* commandLine) = 0;
};

}  // namespace da
