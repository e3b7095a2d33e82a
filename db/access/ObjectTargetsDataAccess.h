/*
 * Declares target lookups for one object, or for all rules or all exclusions at once, which spares
 * a caller one query for each object.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IObjectTargetsData.h"

namespace da
{

// IObjectTargetsData on the calling thread's connection of the shared core.
class ObjectTargetsDataAccess : public virtual DataAccessArea, public virtual IObjectTargetsData
{
public:
    using time_point = utils::TimePoint;

    // The base is virtual, so a further derived class has to pass the core to DataAccessArea
    // itself.
    explicit ObjectTargetsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::vector<int> getTargetsForObject(ah::DatabaseObjectType type, std::int64_t objectId) override;
    TargetsByRules getTargetsForAllRules() override;
    TargetsByExclusions getTargetsForAllExclusions() override;
};

}  // namespace da
