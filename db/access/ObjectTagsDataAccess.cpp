// Tags: stored once by name and bound to any number of objects, with one action-history record per binding
// that a user's change makes or ends.
#include "db/access/ObjectTagsDataAccess.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/AuditActor.h"
#include "db/access/TagsStore.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da::tags_detail
{

// The id of the tag of that name, created when it does not exist yet; -1 when it still cannot be read.
std::int32_t tagIdForName(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                          const std::string& name)
{
    auto find = connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_TAG_ID">()));
    find->setString(0, name);
    auto rows = find->executeQuery();
    if (rows && rows->next())
        return rows->getInt32(0);
    auto insert = connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"INSERT_TAG">()));
    insert->setString(0, name);
    insert->executeUpdate();
    // The lookup runs again with the name still bound to its statement, because the id is taken
    // from the stored row and not from the insert.
    rows = find->executeQuery();
    return rows && rows->next() ? rows->getInt32(0) : -1;
}

// Builds the history record of one binding, with the object before the tag and both enums as
// 32-bit numbers. The actor is a reference, so callers check their pointer for null first.
ah::ActionHistoryRecord bindingRecord(std::int64_t objectId, std::int32_t tagId, ah::DatabaseObjectType type,
                                      ah::ActionHistoryOperation operation, const AuditActor& actor)
{
    return ah::ActionHistoryRecord(objectId, tagId, static_cast<std::int32_t>(type),
                                   static_cast<std::int32_t>(operation), 0, actor.user, std::nullopt);
}

}  // namespace da::tags_detail

namespace da
{

// Works in one audited call: each name becomes a tag id, created if needed, and that id is bound
// to the object. A null actor still binds the tags but queues no history record. An empty list
// binds nothing and is no error.
bool ObjectTagsDataAccess::attachTagsToObject(const std::vector<std::string>& tags, std::int64_t objectId,
                                              ah::DatabaseObjectType type, const da::AuditActor* actor)
{
    // Declared outside the lambda because both the lambda and the argument made by
    // markWrittenWhenRecorded use it. It turns true only when a record has been queued.
    bool recorded = false;
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            auto attach = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"ATTACH_TAG_TO_OBJECT">()));
            for (const auto& name : tags)
            {
                const std::int32_t tagId = da::tags_detail::tagIdForName(*connection, statements(), name);
                // A tag without an id cannot be bound, so the lambda stops at this name and does
                // not try the names after it.
                if (tagId == -1)
                    return false;
                // The parameters are tag, object and type in that order. The detach statement
                // takes the same order, while GET_TAGS_FOR_OBJECT does not.
                attach->setInt32(0, tagId);
                attach->setInt64(1, objectId);
                attach->setInt32(2, static_cast<std::int32_t>(type));
                // A binding that exists already changes no row and is not recorded again.
                if (attach->executeUpdate() > 0 && actor)
                {
                    records->push_back(da::tags_detail::bindingRecord(objectId, tagId, type,
                                                                      ah::ActionHistoryOperation::TagAttached, *actor));
                    recorded = true;
                }
            }
            return true;
        },
        da::markWrittenWhenRecorded(actor, recorded));
}

// Resolves the names against the tags bound to the object now, then ends those bindings by tag id
// in one audited call. A name that matches none of them is skipped and is no error, and no tag is
// created here, unlike in attachTagsToObject.
bool ObjectTagsDataAccess::detachTagsFromObject(const std::vector<std::string>& tags, std::int64_t objectId,
                                                ah::DatabaseObjectType type, const da::AuditActor* actor)
{
    if (tags.empty())
        return true;
    // The console may name a built-in tag by the name it shows, which is the localized one.
    const da::TagDataById bound = getTagDataForObject(objectId, type);
    std::vector<std::int32_t> tagIds;
    for (const auto& name : tags)
    {
        // An unset localizedName equals no string, so a tag without one matches by its stored name
        // only. The first match wins.
        const auto match = std::find_if(bound.begin(), bound.end(), [&name](const auto& entry) {
            return entry.second.name == name || entry.second.localizedName == name;
        });
        if (match != bound.end())
            tagIds.push_back(match->first);
    }
    if (tagIds.empty())
        return true;

    bool recorded = false;
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            auto detach = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"DETACH_TAG_FROM_OBJECT">()));
            for (const std::int32_t tagId : tagIds)
            {
                detach->setInt32(0, tagId);
                detach->setInt64(1, objectId);
                detach->setInt32(2, static_cast<std::int32_t>(type));
                // The bindings were read before this call, so one may be gone by now, and a name
                // given twice puts its id in the list twice. Only a statement that changed a row
                // is recorded.
                if (detach->executeUpdate() > 0 && actor)
                {
                    records->push_back(da::tags_detail::bindingRecord(objectId, tagId, type,
                                                                      ah::ActionHistoryOperation::TagDetached, *actor));
                    recorded = true;
                }
            }
            return true;
        },
        da::markWrittenWhenRecorded(actor, recorded));
}

// Turns the wanted list into two differences against the stored names and hands them to
// attachTagsToObject and detachTagsFromObject. With A and B stored and B, C, C wanted, missing is
// C and obsolete is A. Localized names are not compared here. An empty list makes every current
// name obsolete.
bool ObjectTagsDataAccess::setTagsForObject(const std::vector<std::string>& tags, std::int64_t objectId,
                                            ah::DatabaseObjectType type, const da::AuditActor* actor)
{
    const std::vector<std::string> current = getTagsForObject(objectId, type);
    std::vector<std::string> missing;
    for (const auto& name : tags)
        if (std::find(current.begin(), current.end(), name) == current.end() &&
            std::find(missing.begin(), missing.end(), name) == missing.end())
            missing.push_back(name);
    std::vector<std::string> obsolete;
    for (const auto& name : current)
        if (std::find(tags.begin(), tags.end(), name) == tags.end())
            obsolete.push_back(name);
    // Attaching goes first, and a failure there returns before anything is detached. An empty
    // difference makes no call at all.
    if (!missing.empty() && !attachTagsToObject(missing, objectId, type, actor))
        return false;
    return obsolete.empty() || detachTagsFromObject(obsolete, objectId, type, actor);
}

std::vector<std::string> ObjectTagsDataAccess::getTagsForObject(std::int64_t objectId, ah::DatabaseObjectType type)
{
    std::vector<std::string> tags;
    for (const auto& [id, tag] : getTagDataForObject(objectId, type))
        tags.push_back(tag.name);
    // Sorting by name makes the result independent of the order in which the map holds the ids.
    std::sort(tags.begin(), tags.end());
    return tags;
}

// Reads the tags bound to one object, keyed by tag id, with names localized for languageId(). An
// object without tags gives an empty map.
da::TagDataById ObjectTagsDataAccess::getTagDataForObject(std::int64_t objectId, ah::DatabaseObjectType type)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        da::TagDataById tags;
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_TAGS_FOR_OBJECT">()));
        prepared->setInt32(0, languageId());
        prepared->setInt32(1, static_cast<std::int32_t>(type));
        prepared->setInt64(2, objectId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            da::TagData tag{rows->getString(1), std::nullopt};
            // A NULL column leaves localizedName unset instead of making it an empty string, which
            // detachTagsFromObject would match against an empty name.
            if (!rows->isNull(2))
                tag.localizedName = rows->getString(2);
            tags.emplace(rows->getInt32(0), std::move(tag));
        }
        return tags;
    });
}

std::vector<da::GenericObjectReference> ObjectTagsDataAccess::getObjectsBoundToTag(std::int32_t tagId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_OBJECTS_BOUND_TO_TAG">()));
        prepared->setInt32(0, tagId);
        auto rows = prepared->executeQuery();
        // A retried read starts again from nothing.
        std::vector<da::GenericObjectReference> objects;
        while (rows && rows->next())
            objects.push_back({rows->getInt64(0), static_cast<ah::DatabaseObjectType>(rows->getInt32(1))});
        return objects;
    });
}

// Reads the objects bound to the tag, queues a TagDetached record for each when there is an actor,
// and then marks the tag as removed. A tag on two executables and one other object gives three
// records and sets executablesBound. The result is empty when the audited call reports failure.
std::optional<da::RemovedTag> ObjectTagsDataAccess::removeTag(std::int32_t tagId, const da::AuditActor* actor)
{
    bool recorded = false;
    da::RemovedTag removed;
    const bool stored = retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            auto bound = connection->prepareStatement(
                statements().getStatement(dbc::sqlStatement<"GET_OBJECTS_BOUND_TO_TAG">()));
            bound->setInt32(0, tagId);
            auto rows = bound->executeQuery();
            // Reset at the start of the lambda, because the struct lives outside it and a repeated
            // run must not keep the answer of an earlier one.
            removed.executablesBound = false;
            while (rows && rows->next())
            {
                const auto type = static_cast<ah::DatabaseObjectType>(rows->getInt32(1));
                if (type == ah::DatabaseObjectType::Executable)
                    removed.executablesBound = true;
                if (actor)
                {
                    records->push_back(da::tags_detail::bindingRecord(rows->getInt64(0), tagId, type,
                                                                      ah::ActionHistoryOperation::TagDetached, *actor));
                    recorded = true;
                }
            }
            // Marking comes after the reading, as the records need the objects that were bound
            // before the removal.
            auto remove =
                connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"MARK_TAG_AS_REMOVED">()));
            remove->setInt32(0, tagId);
            remove->executeUpdate();
            return true;
        },
        da::markWrittenWhenRecorded(actor, recorded));
    if (!stored)
        return std::nullopt;
    return removed;
}

// Each row becomes one pair of object type and count. Types for which the statement returns no row
// are not filled in, so callers should not rely on finding a zero.
std::vector<da::TagObjectCount> ObjectTagsDataAccess::getTagObjectCount(std::int32_t tagId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_TAG_OBJECT_COUNT">()));
        prepared->setInt32(0, tagId);
        auto rows = prepared->executeQuery();
        std::vector<da::TagObjectCount> counts;
        while (rows && rows->next())
            counts.push_back({static_cast<ah::DatabaseObjectType>(rows->getInt32(0)), rows->getInt64(1)});
        return counts;
    });
}

}  // namespace da
