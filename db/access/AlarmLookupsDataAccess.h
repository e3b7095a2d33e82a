/*
 * Declares the SQL side of the alarm lookups and of the console's changes to alarms. The class
 * keeps no state of its own: connections, statements and retries come from the data access area it
 * is built on, and results are returned by value. The methods do not depend on each other and can
 * be called in any order.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IAlarmLookupsData.h"

namespace da
{

// IAlarmLookupsData on the calling thread's connection of the shared core.
class AlarmLookupsDataAccess : public virtual DataAccessArea, public virtual IAlarmLookupsData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base, so this initialiser counts only when this class is the
    // complete object. A class derived from it has to pass the core to DataAccessArea itself.
    explicit AlarmLookupsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::optional<da::AlarmRemediation> getAlarmRemediationInfo(std::int32_t alarmId) override;
    std::optional<std::int32_t> getAlarmByUuid(const boost::uuids::uuid& uuid) override;
    std::vector<utils::TimePoint> getAlarmsTriggerTimeByUuids(const std::vector<boost::uuids::uuid>& uuids) override;
    std::vector<std::pair<std::int32_t, std::int64_t>>
    getAlarmsCountForGivenPeriod(utils::TimePoint from, utils::TimePoint to,
                                 const std::vector<std::int32_t>& groupIds) override;
    std::vector<boost::uuids::uuid> getAlarmUuidsByIds(const std::vector<std::int32_t>& alarmIds) override;
    bool updateAlarmWithPriority(const std::vector<std::int64_t>& alarmIds, std::int32_t priority,
                                 const da::AuditActor* actor) override;
    void markAlarmsAsGlobal(const std::vector<std::int64_t>& alarmIds) override;
    // Alarm marking from the console.
    std::optional<std::uint64_t> updateAlarmWithResolved(const std::vector<da::AlarmResolutionInfo>& alarms,
                                                         const da::AuditActor* actor) override;
};

}  // namespace da
