/*
 * Declares the reading and changing of the access group of one object, named by its id and type,
 * for callers that hold the matching interface.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IObjectAccessGroupsData.h"

namespace da
{

// IObjectAccessGroupsData on the calling thread's connection of the shared core.
class ObjectAccessGroupsDataAccess : public virtual DataAccessArea, public virtual IObjectAccessGroupsData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base, so a class derived from this one must initialise it
    // itself; this initialiser then has no effect.
    explicit ObjectAccessGroupsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::optional<int> getObjectAccessGroup(std::int64_t objectId, ah::DatabaseObjectType type) override;
    bool updateObjectAccessGroup(std::int64_t objectId, int accessGroup, ah::DatabaseObjectType type,
                                 const AuditActor* actor) override;
};

}  // namespace da
