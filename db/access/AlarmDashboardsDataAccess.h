/*
 * Answers the dashboards' alarm questions by running stored statements through the connection that
 * DataAccessArea supplies. Each method is independent of the others and keeps no state in this
 * class, so they can be called in any order.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IAlarmDashboardsData.h"

namespace da
{

// IAlarmDashboardsData on the calling thread's connection of the shared core.
class AlarmDashboardsDataAccess : public virtual DataAccessArea, public virtual IAlarmDashboardsData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base, so the most derived class constructs it. A class that
    // inherits from this one must pass the core to DataAccessArea itself, because the initializer
    // here is then skipped.
    explicit AlarmDashboardsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::vector<da::DailyObjects> getAlarmsTimeline(const std::map<std::string, std::string>& days,
                                                    da::AlarmTimelineType type) override;
    std::vector<da::ResolvedUnresolvedAlarms>
    getResolvedUnresolvedAlarms(const std::string& periodStart,
                                const std::vector<std::shared_ptr<groups::INode>>& groups) override;
    std::optional<da::AlarmGroupAndProcess> getGroupAndProcessForAlarm(std::int32_t alarmId) override;
    std::unordered_map<std::int32_t, da::AlarmMaliciousTarget>
    getAlarmsMaliciousTarget(const std::vector<std::int32_t>& alarmIds) override;
    std::optional<bool> isAlarmPrimary(std::int32_t alarmId) override;
    std::optional<std::string> getAlarmParentProcessCommandLine(std::int32_t alarmId) override;
};

}  // namespace da
