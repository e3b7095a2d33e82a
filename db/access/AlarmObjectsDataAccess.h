/*
 * Declares the SQL side of the lookups of objects related to alarms, one by alarm ids and one by
 * module digests. The class adds no state to the shared core, so the two lookups are independent
 * of each other.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IAlarmObjectsData.h"

namespace da
{

// IAlarmObjectsData on the calling thread's connection of the shared core.
class AlarmObjectsDataAccess : public virtual DataAccessArea, public virtual IAlarmObjectsData
{
public:
    using time_point = utils::TimePoint;

    explicit AlarmObjectsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::vector<da::AlarmRelatedObjectsInfo> getAlarmObjectsInfo(const std::vector<std::int32_t>& alarmIds) override;
    bool getModulesIdsAndNamesByHash(const std::vector<utils::UniqueModuleIdentifier>& identifiers,
                                     utils::ModuleHashMap<da::GenericObjectInfo>* map) override;
};

}  // namespace da
