/*
 * Finds the id of a computer by its UUID and the id of the group that an alarm or a process
 * belongs to.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IAlarmRecordsData.h"

namespace da
{

// IAlarmRecordsData on the calling thread's connection of the shared core.
class AlarmRecordsDataAccess : public virtual DataAccessArea, public virtual IAlarmRecordsData
{
public:
    using time_point = utils::TimePoint;

    explicit AlarmRecordsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    // Like the two group lookups, gives an empty result when the statement returns no row.
    std::optional<std::int32_t> getMachineByUuid(const boost::uuids::uuid& uuid) override;
    std::optional<std::int32_t> getGroupIdForAlarm(std::int32_t alarmId) override;
    std::optional<std::int32_t> getGroupIdForProcess(std::int64_t processId) override;
};

}  // namespace da
