/*
 * Reads one alarm, its rule's techniques and its rule's texts in separate queries; the methods
 * share only the core held by DataAccessArea, so none depends on an earlier call to another.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IAlarmDetailsData.h"

namespace da
{

// IAlarmDetailsData on the calling thread's connection of the shared core.
class AlarmDetailsDataAccess : public virtual DataAccessArea, public virtual IAlarmDetailsData
{
public:
    using time_point = utils::TimePoint;

    explicit AlarmDetailsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::optional<da::Alarm> getAlarm(std::int32_t alarmId) override;
    std::vector<da::MitreField> getMitreNames(std::int32_t ruleId) override;
    bool loadRuleDescriptionFromDatabase(da::Rule& rule) override;
};

}  // namespace da
