// Incidents kept in this database as the console changes them: creating one with its tags and objects,
// changing its texts, severity and assignee, the user's current incident and the graph's stored layout;
// and the comments users write, which only their author may change.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/random_generator.hpp>

#include "common/utils/UuidText.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/AuditActor.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IncidentStatementHelpers.h"
#include "db/access/IncidentsDataAccess.h"
#include "db/access/InsertedRowId.h"
#include "db/access/TagsStore.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlStatementId.h"

namespace da::console_incidents_detail
{

// Used both for the object type of an attached tag and for the history records, so the two name
// the incident alike.
constexpr std::int32_t kIncidentType = static_cast<std::int32_t>(ah::DatabaseObjectType::Incident);

// A nil uuid stands for nobody and is stored as NULL, not as sixteen zero bytes. The author, the
// assignee and the user of the current incident all go through here.
void bindUuid(dbc::PreparedStatement& statement, std::uint32_t index, const boost::uuids::uuid& uuid)
{
    if (uuid.is_nil())
        statement.setNullBinary(index);
    else
        statement.setBytes(index, uuid.data, uuid.size());
}

// One generator per thread: a shared one would need a lock, since its calls change its state, and
// a new one per call would be set up again for each linked object.
boost::uuids::uuid newNodeUuid()
{
    thread_local boost::uuids::random_generator generator;
    return generator();
}

}  // namespace da::console_incidents_detail

namespace da
{

// Inserts the incident first, because the tag and object rows need its id, then attaches the tags
// and links the objects. The result is the new id, or no value when any step or the storing of the
// whole fails.
std::optional<std::int32_t> IncidentsDataAccess::createConsoleIncident(const da::NewConsoleIncident& incident,
                                                                       const da::AuditActor* actor)
{
    // Lives outside the lambda so that the id outlasts the attempt that produced it.
    std::optional<std::int32_t> incidentId;
    // The incident, its tags and its objects are one unit: a failed step undoes the earlier ones, so that a
    // retry of the request cannot leave a second copy of the incident.
    const bool stored = retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // An id from an attempt that was undone must not survive into the next one.
            incidentId.reset();
            auto insert = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"INSERT_NEW_INCIDENT">()));
            insert->setString(0, incident.name);
            insert->setString(1, incident.description);
            // A console incident starts without recommended actions.
            std::uint32_t index = 2;
            // The helper takes index by reference and moves it on from 2. The author has the fixed
            // position 5, so the severity below must land on 4; if the helper bound more or fewer
            // values, the fixed positions would have to move too.
            da::bindNameAndOptionalUuid({}, index, *insert);
            insert->setInt32(index, static_cast<std::int32_t>(incident.severity));
            da::console_incidents_detail::bindUuid(*insert, 5, incident.author);
            da::console_incidents_detail::bindUuid(*insert, 6, incident.assignee);
            insert->setBool(7, incident.staffFlag);
            insert->setInt32(8, incident.accessGroup);
            insert->setNull(9);
            insert->setNull(10);
            // Without the id neither tags nor objects can be tied to the incident, so a missing
            // one ends the attempt.
            const std::optional<std::int32_t> newId = insertRowGettingId32(*insert, *connection);
            if (!newId)
                return false;
            const std::int32_t id = *newId;
            // Decided once for the incident and its object links: there must be an actor, and
            // incidents must not be managed externally.
            const bool recorded = actor && !externalIncidentManagement();
            if (recorded)
                records->emplace_back(id, -1, da::console_incidents_detail::kIncidentType,
                                      static_cast<std::int32_t>(ah::ActionHistoryOperation::Created), 0, actor->user,
                                      std::nullopt);

            // Prepared once and bound again for each tag; the loop below does nothing when the
            // request names no tags.
            auto attach = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"ATTACH_TAG_TO_OBJECT">()));
            for (const std::string& name : incident.tags)
            {
                // Tags come as names and are stored by id. A result of -1 means no id could be
                // had, and then the whole incident is given up rather than stored with some of its
                // tags missing.
                const std::int32_t tagId = da::tags_detail::tagIdForName(*connection, statements(), name);
                if (tagId == -1)
                    return false;
                attach->setInt32(0, tagId);
                attach->setInt64(1, id);
                attach->setInt32(2, da::console_incidents_detail::kIncidentType);
                // The attachment is recorded only when the statement changed a row, so a tag that
                // added nothing leaves no entry in the history.
                if (attach->executeUpdate() > 0 && actor)
                    records->push_back(da::tags_detail::bindingRecord(id, tagId, ah::DatabaseObjectType::Incident,
                                                                      ah::ActionHistoryOperation::TagAttached, *actor));
            }

            // The time is taken once, before the loop, so that objects linked in one request carry
            // the same time. If it cannot be converted, the links are still made, with NULL for
            // the time.
            const std::optional<std::tm> linked = da::toUtcTm(now());
            auto link = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"INSERT_INCIDENT_OBJECT">()));
            for (const da::NewConsoleIncident::Object& object : incident.objects)
            {
                // The columns are bound anew on each pass, the time included, so nothing of the
                // previous object stays in the reused statement.
                link->setInt32(0, id);
                link->setInt64(1, object.id);
                link->setInt32(2, static_cast<std::int32_t>(object.type));
                if (linked)
                    link->setDateTime(3, *linked, dbc::DateTimeKind_DateTime);
                else
                    link->setNull(3);
                link->setBool(4, true);
                // Each link gets a random id of its own, made again when the attempt is repeated;
                // it cannot be worked out later from the incident and the object.
                const boost::uuids::uuid node = da::console_incidents_detail::newNodeUuid();
                link->setBytes(5, node.data, node.size());
                // The same object named twice is linked once.
                if (link->executeUpdate() > 0 && recorded)
                    records->emplace_back(id, object.id, da::console_incidents_detail::kIncidentType,
                                          static_cast<std::int32_t>(ah::ActionHistoryOperation::ObjectAdded), 0,
                                          actor->user, std::to_string(static_cast<std::int32_t>(object.type)));
            }
            // Set as the last step, after the tags and objects have gone in, so an attempt that
            // stopped early leaves no id behind.
            incidentId = id;
            return true;
        },
        da::markWrittenOf(actor));
    // A step that failed undid the incident: its id names nothing.
    if (!stored)
        return std::nullopt;
    return incidentId;
}

// Changes name, description and staff flag together, so the caller must pass the current value of
// whatever is to stay the same. Severity and assignee have their own methods.
bool IncidentsDataAccess::updateIncident(std::int32_t incidentId, const std::string& name,
                                         const std::string& description, bool staffFlag, const da::AuditActor* actor)
{
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            auto prepared =
                connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_INCIDENT">()));
            prepared->setString(0, name);
            prepared->setString(1, description);
            prepared->setBool(2, staffFlag);
            prepared->setInt32(3, incidentId);
            // The id should match one row. Any other count, such as 0 for an id that does not
            // exist, makes the method return false.
            const bool changed = prepared->executeUpdate() == 1;
            // The record is prepared for both outcomes, with result 0 when one row changed and 2
            // otherwise.
            if (actor && !externalIncidentManagement())
                records->emplace_back(incidentId, -1, da::console_incidents_detail::kIncidentType,
                                      static_cast<std::int32_t>(ah::ActionHistoryOperation::Modified), changed ? 0 : 2,
                                      actor->user, std::nullopt);
            return changed;
        },
        da::markWrittenOf(actor));
}

// Sets the severity along with the staff flag. Unlike updateIncident it does not look at the
// number of rows changed, so true means that the statement ran, not that the incident was found.
bool IncidentsDataAccess::updateIncidentSeverity(std::int32_t incidentId, std::int32_t severity, bool staffFlag,
                                                 const da::AuditActor* actor)
{
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_INCIDENT_SEVERITY">()));
            // The flag comes first here but second in updateIncidentAssignee. Severity and
            // incident id are both 32-bit numbers, so swapping them would compile and change the
            // wrong incident.
            prepared->setBool(0, staffFlag);
            prepared->setInt32(1, severity);
            prepared->setInt32(2, incidentId);
            prepared->executeUpdate();
            // The new severity goes into the record as text; the earlier one is not read and so is
            // not recorded.
            if (actor && !externalIncidentManagement())
                records->emplace_back(incidentId, -1, da::console_incidents_detail::kIncidentType,
                                      static_cast<std::int32_t>(ah::ActionHistoryOperation::SeverityChanged), 0,
                                      actor->user, std::to_string(severity));
            return true;
        },
        da::markWrittenOf(actor));
}

// Hands the incident to another user, or to nobody when the uuid is nil. As with the severity, the
// row count is not part of the result.
bool IncidentsDataAccess::updateIncidentAssignee(std::int32_t incidentId, const boost::uuids::uuid& assignee,
                                                 bool staffFlag, const da::AuditActor* actor)
{
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_INCIDENT_ASSIGNEE">()));
            // A nil assignee is written as NULL, the same form createConsoleIncident uses for an
            // incident without one.
            da::console_incidents_detail::bindUuid(*prepared, 0, assignee);
            prepared->setBool(1, staffFlag);
            prepared->setInt32(2, incidentId);
            prepared->executeUpdate();
            if (actor && !externalIncidentManagement())
                records->emplace_back(incidentId, -1, da::console_incidents_detail::kIncidentType,
                                      static_cast<std::int32_t>(ah::ActionHistoryOperation::AssigneeChanged), 0,
                                      actor->user, utils::toUuidString(assignee));
            return true;
        },
        da::markWrittenOf(actor));
}

// Nothing is returned and the result of the call is dropped, so a caller cannot tell from here
// whether the mark was stored. No history record is made.
void IncidentsDataAccess::markCurrentIncident(const boost::uuids::uuid& user, std::int32_t incidentId)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"MARK_CURRENT_INCIDENT">()));
        da::console_incidents_detail::bindUuid(*prepared, 0, user);
        // The statement takes the incident id in two places, and both must get the same value.
        prepared->setInt32(1, incidentId);
        prepared->setInt32(2, incidentId);
        prepared->executeUpdate();
        return true;
    });
}

// Stores the layout and the hash of its graph with one statement, so that one is not written
// without the other. Failure is not reported to the caller.
void IncidentsDataAccess::storeIncidentGraphBlob(std::int32_t incidentId, const std::array<std::uint8_t, 20>& graphHash,
                                                 const std::string& blob)
{
    // One upsert on the incident's key: the layout is replaced in place, never cleared first, so a failed
    // store leaves the earlier layout as it was.
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"STORE_INCIDENT_GRAPH_BLOB">()));
        // The layout is passed as a string and the hash as its 20 raw bytes; the incident id comes
        // last.
        prepared->setString(0, blob);
        prepared->setBytes(1, graphHash.data(), graphHash.size());
        prepared->setInt32(2, incidentId);
        prepared->executeUpdate();
        return true;
    });
}

}  // namespace da

namespace da::console_incidents_detail
{

// Locks the comment's row for the caller's transaction and tells whether it is the user's comment on that
// object; the change that follows runs in the same transaction, so the owner cannot change in between.
bool lockOwnComment(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements, std::int32_t commentId,
                    std::int64_t objectId, ah::DatabaseObjectType type, const boost::uuids::uuid& user)
{
    // The row gives the author, the object id and the object type, in that order; the checks below
    // depend on it.
    auto owner = connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_COMMENT_OWNER">()));
    owner->setInt32(0, commentId);
    auto rows = owner->executeQuery();
    // Refuses a comment that does not exist, one without an author, and a nil user. The nil test
    // matters because author below starts out as nil, and nobody should be able to match that.
    if (!rows || !rows->next() || rows->isNull(0) || user.is_nil())
        return false;
    boost::uuids::uuid author{};
    rows->getBytes(0, author.data, author.size());
    // All three must agree. The right user naming the wrong place is refused too: a comment on
    // object 40 cannot be changed through object 41, nor through the same number under another
    // type.
    return author == user && rows->getInt64(1) == objectId && rows->getInt32(2) == static_cast<std::int32_t>(type);
}

// A change a user makes to a comment of their own: the statement, binding the new text (when there is one)
// before the comment id, and the operation it is recorded as.
struct CommentChange
{
    ESqlStatement statement;
    ah::ActionHistoryOperation operation;
    // Null when the statement takes no text, as for a deletion. The text is borrowed, so it must
    // live until changeOwnComment returns.
    const std::string* text;
};

// Says which comment is meant, where the caller believes it hangs and who is asking;
// lockOwnComment compares this with the stored row.
struct OwnComment
{
    std::int32_t commentId;
    std::int64_t objectId;
    ah::DatabaseObjectType type;
    // A reference and not a copy, so the struct is meant to live no longer than the call it is
    // built for.
    const boost::uuids::uuid& user;
};

// The change in one transaction with the lock on the comment's row, refused unless the comment is the
// user's own on that object; recorded for the actor when there is one.
bool changeOwnComment(DataAccessArea& data, const dbc::ISqlStatementsHandler& statements, const CommentChange& change,
                      const OwnComment& comment, const da::AuditActor* actor)
{
    // Declared outside the lambda because it is also handed to markWrittenWhenRecorded, which ties
    // the actor's notice to a record having been made.
    bool recorded = false;
    return data.retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // Must come before the change: it both takes the lock and checks the owner. A refusal
            // leaves the comment as it was and makes no record.
            if (!lockOwnComment(*connection, statements, comment.commentId, comment.objectId, comment.type,
                                comment.user))
                return false;
            auto prepared = connection->prepareCachedStatement(statements.getStatement(change.statement));
            // The text shifts the comment id: an update binds the text at 0 and the id at 1, a
            // deletion binds the id at 0.
            std::uint32_t index = 0;
            if (change.text)
                prepared->setString(index++, *change.text);
            prepared->setInt32(index, comment.commentId);
            prepared->executeUpdate();
            if (actor)
            {
                // The record belongs to the object the comment is on, with the comment as the
                // second id, where the records about an incident itself carry -1.
                records->emplace_back(comment.objectId, comment.commentId, static_cast<std::int32_t>(comment.type),
                                      static_cast<std::int32_t>(change.operation), 0, actor->user, std::nullopt);
                recorded = true;
            }
            return true;
        },
        markWrittenWhenRecorded(actor, recorded));
}

}  // namespace da::console_incidents_detail

namespace da
{

// False when the comment is missing, is not the user's or is not on that object; the caller cannot
// tell these cases apart.
bool IncidentsDataAccess::updateOwnComment(std::int32_t commentId, std::int64_t objectId, ah::DatabaseObjectType type,
                                           const boost::uuids::uuid& user, const std::string& text,
                                           const da::AuditActor* actor)
{
    return da::console_incidents_detail::changeOwnComment(
        *this, statements(), {dbc::sqlStatement<"UPDATE_COMMENT">(), ah::ActionHistoryOperation::CommentUpdated, &text},
        {commentId, objectId, type, user}, actor);
}

// Goes through the same ownership check as updateOwnComment; the null text leaves the comment id
// as the statement's one parameter.
bool IncidentsDataAccess::deleteOwnComment(std::int32_t commentId, std::int64_t objectId, ah::DatabaseObjectType type,
                                           const boost::uuids::uuid& user, const da::AuditActor* actor)
{
    return da::console_incidents_detail::changeOwnComment(
        *this, statements(),
        {dbc::sqlStatement<"DELETE_COMMENT">(), ah::ActionHistoryOperation::CommentDeleted, nullptr},
        {commentId, objectId, type, user}, actor);
}

}  // namespace da
