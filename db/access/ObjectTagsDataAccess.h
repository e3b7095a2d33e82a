/*
 * Declares how tags are bound to objects, read and removed, for callers that hold the interface.
 * The methods that change bindings take an actor, and a null one means the change leaves no
 * history record. Objects are named by id and type together; tags go by name when they are bound
 * and by numeric id when the tag itself is queried or removed.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IObjectTagsData.h"

namespace da
{

// IObjectTagsData on the calling thread's connection of the shared core.
class ObjectTagsDataAccess : public virtual DataAccessArea, public virtual IObjectTagsData
{
public:
    using time_point = utils::TimePoint;

    // The most derived class initialises a virtual base, so this initialiser counts only when the
    // object created is of this very class.
    explicit ObjectTagsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    bool attachTagsToObject(const std::vector<std::string>& tags, std::int64_t objectId, ah::DatabaseObjectType type,
                            const AuditActor* actor) override;
    bool detachTagsFromObject(const std::vector<std::string>& tags, std::int64_t objectId, ah::DatabaseObjectType type,
                              const AuditActor* actor) override;
    bool setTagsForObject(const std::vector<std::string>& tags, std::int64_t objectId, ah::DatabaseObjectType type,
                          const AuditActor* actor) override;
    std::vector<std::string> getTagsForObject(std::int64_t objectId, ah::DatabaseObjectType type) override;
    TagDataById getTagDataForObject(std::int64_t objectId, ah::DatabaseObjectType type) override;
    std::vector<GenericObjectReference> getObjectsBoundToTag(std::int32_t tagId) override;
    std::optional<RemovedTag> removeTag(std::int32_t tagId, const AuditActor* actor) override;
    std::vector<TagObjectCount> getTagObjectCount(std::int32_t tagId) override;
};

}  // namespace da
