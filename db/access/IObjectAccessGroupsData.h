#pragma once

#include <cstdint>
#include <optional>

#include "common/utils/Ticks.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/AuditActor.h"

namespace da
{

// The access groups of the objects that have one, for the console's rights checks. The calling rules are those of DataAreas.
class IObjectAccessGroupsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IObjectAccessGroupsData() = default;

    // Access groups of objects.
    // The access group of an object whose type has one; empty for an object that does not exist. A type
    // without an access group in this database throws a DomainError (InvalidInput).
    virtual std::optional<int> getObjectAccessGroup(std::int64_t objectId, ah::DatabaseObjectType type) = 0;
    // Moves the object to the access group and records the change (operation 122) for the context's user.
    // False for a type whose access group cannot be changed.
    virtual bool updateObjectAccessGroup(std::int64_t objectId, int accessGroup, ah::DatabaseObjectType type,
                                         const AuditActor* actor) = 0;
};

}  // namespace da
