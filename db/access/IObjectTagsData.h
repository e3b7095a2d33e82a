#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/Ticks.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/AuditActor.h"
#include "db/access/TagRecords.h"

namespace da
{

// The tags of rules, exclusions, incidents, computers and the other tagged objects. The calling rules are those of DataAreas.
class IObjectTagsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IObjectTagsData() = default;

    // Tags and their bindings.
    // Binds the tags to the object, creating tags that do not exist yet; with an actor, one TAGATTACHED
    // record per binding that is new. A tag that cannot be created undoes the whole call (false).
    virtual bool attachTagsToObject(const std::vector<std::string>& tags, std::int64_t objectId,
                                    ah::DatabaseObjectType type, const AuditActor* actor) = 0;
    // Ends the bindings of the tags named (by name or localized name); with an actor, one TAGDETACHED
    // record per binding ended. Names the object does not carry are skipped.
    virtual bool detachTagsFromObject(const std::vector<std::string>& tags, std::int64_t objectId,
                                      ah::DatabaseObjectType type, const AuditActor* actor) = 0;
    // Makes the object's tags exactly the given ones.
    virtual bool setTagsForObject(const std::vector<std::string>& tags, std::int64_t objectId,
                                  ah::DatabaseObjectType type, const AuditActor* actor) = 0;
    // The names of the object's tags, sorted.
    virtual std::vector<std::string> getTagsForObject(std::int64_t objectId, ah::DatabaseObjectType type) = 0;
    // The object's tags with their names in this data access's language.
    virtual TagDataById getTagDataForObject(std::int64_t objectId, ah::DatabaseObjectType type) = 0;
    virtual std::vector<GenericObjectReference> getObjectsBoundToTag(std::int32_t tagId) = 0;
    // Ends every binding of the tag (one TAGDETACHED record each with an actor); empty when the audit records
    // could not be stored and nothing was changed.
    virtual std::optional<RemovedTag> removeTag(std::int32_t tagId, const AuditActor* actor) = 0;
    virtual std::vector<TagObjectCount> getTagObjectCount(std::int32_t tagId) = 0;
};

}  // namespace da
