#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/AuditActor.h"
#include "db/access/ModuleBlockState.h"
#include "db/access/ModulesByPopularity.h"

namespace da
{

// Hash checking, blocking, cleaning and unblocking. The calling rules are those of DataAreas.
class IHashBlockingData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IHashBlockingData() = default;

    // Hash checking, blocking, cleaning and unblocking.
    // The stored module with one of the identifier's hashes (preferring the one whose SHA-1 matches too), with
    // its block; empty when none is stored.
    virtual std::optional<ModuleBlockState> getModuleBlockState(const utils::UniqueModuleIdentifier& identifier) = 0;
    // The same by module id.
    virtual std::optional<ModuleBlockState> getModuleBlockStateById(std::int64_t moduleId) = 0;
    // Adds the groups to the object's targets; targets already stored stay.
    virtual void insertTargets(ah::DatabaseObjectType type, std::int64_t objectId,
                               const std::vector<int>& groupIds) = 0;
    virtual void removeAllTargets(ah::DatabaseObjectType type, std::int64_t objectId) = 0;
    // Removes those of the groups that are targets of the object; returns how many were.
    virtual std::size_t removeTargetsForObject(std::int64_t objectId, ah::DatabaseObjectType type,
                                               const std::vector<int>& groupIds) = 0;
    // Stamps the module's block with the next banned-hashes version, so that agents fetch it again after
    // its targets changed; false when the module has no block in force.
    virtual bool renewBlockedHashVersion(std::int64_t moduleId) = 0;
    // Stores a comment on the object, recorded (COMMENTADDED) for the actor; false, and nothing kept, when the
    // comment or its audit records could not be stored.
    virtual bool addComment(std::int64_t objectId, ah::DatabaseObjectType type, const boost::uuids::uuid& author,
                            const std::string& text, const AuditActor* actor) = 0;
    // Dashboard statistics: the cells of the grid of modules the computers below the group ran, by
    // network popularity (computers of the group, a power of 2 up to 2048) and cloud popularity (the
    // decade of the cloud's volume, 0 to 10), in that order.
    virtual std::vector<ModulesByPopularity> getModulesByPopularity(std::int32_t groupId) = 0;
};

}  // namespace da
