// Incidents kept in this database as the console changes them: creating one with its tags and objects,
// changing its texts, severity and assignee, the user's current incident and the graph's stored layout;
// and the comments users write, which only their author may change.
#include "db/access/IncidentsDataAccess.h"

#include <algorithm>
#include <array>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "common/errors/DomainError.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/Ticks.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SQLException.h"
#include "db/SqlRequest.h"
#include "db/access/AuditActor.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IncidentGraphPublic.h"
#include "db/access/IncidentGraphReader.h"
#include "db/access/IncidentGraphRows.h"
#include "db/access/IncidentStatementHelpers.h"
#include "db/access/InsertedRowId.h"
#include "db/access/LocalizedName.h"
#include "db/access/NewPublicIncident.h"
#include "db/access/ObjectUuid.h"
#include "db/access/RulesRevisionCounter.h"
#include "db/access/TagsStore.h"
#include "db/access/UuidColumns.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/RetrySqlCall.h"
#include "db/statements/SqlIdentifier.h"
#include "db/statements/SqlStatementId.h"

namespace da::console_incidents_detail
{

// The incident's object type as the 32-bit number that statements and history records take. It
// goes into the tag bindings of a new incident and into the records of the console's changes.
constexpr std::int32_t kIncidentType = static_cast<std::int32_t>(ah::DatabaseObjectType::Incident);

// Draws a random UUID for a node of an incident's graph. The generator is kept per thread: a
// shared one would need a lock, and a local one would be built anew for each linked object.
boost::uuids::uuid newNodeUuid()
{
    thread_local boost::uuids::random_generator generator;
    return generator();
}

}  // namespace da::console_incidents_detail

namespace da
{

// Stores the incident row first, because tags and objects are bound to its new id, then the tags,
// then the objects, all on the one connection the work is given. A step that fails returns false,
// and the caller then gets nothing instead of an id. Without an actor no history record is made.
std::optional<std::int32_t> IncidentsDataAccess::createConsoleIncident(const da::NewConsoleIncident& incident,
                                                                       const da::AuditActor* actor)
{
    std::optional<std::int32_t> incidentId;
    // The incident, its tags and its objects are one unit: a failed step undoes the earlier ones, so that a
    // retry of the request cannot leave a second copy of the incident.
    const bool stored = retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // The work can run more than once, so an id left by an attempt that was undone must
            // not survive into the next.
            incidentId.reset();
            auto insert = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"INSERT_NEW_INCIDENT">()));
            insert->setString(0, incident.name);
            insert->setString(1, incident.description);
            // A console incident starts without recommended actions.
            std::uint32_t index = 2;
            // Binds an empty text at 2 and NULL at 3 and leaves index at 4, the place of the
            // severity. The fixed numbers from 5 on rely on that count.
            da::bindNameAndOptionalUuid({}, index, *insert);
            insert->setInt32(index, static_cast<std::int32_t>(incident.severity));
            da::bindUuidOrNull(*insert, 5, incident.author);
            da::bindUuidOrNull(*insert, 6, incident.assignee);
            insert->setBool(7, incident.staffFlag);
            insert->setInt32(8, incident.accessGroup);
            // Parameters 9 and 10 are the incident type and the time of automatic closing, which
            // insertNewIncident can fill; an incident created here has neither.
            insert->setNull(9);
            insert->setNull(10);
            // The tags and objects below need this id, so without one the work stops here.
            const std::optional<std::int32_t> newId = insertRowGettingId32(*insert, *connection);
            if (!newId)
                return false;
            const std::int32_t id = *newId;
            // Under external incident management the creation and the linked objects are not
            // recorded here. The tag bindings below depend on the actor alone.
            const bool recorded = actor && !externalIncidentManagement();
            if (recorded)
                records->emplace_back(id, -1, da::console_incidents_detail::kIncidentType,
                                      static_cast<std::int32_t>(ah::ActionHistoryOperation::Created), 0, actor->user,
                                      std::nullopt);

            // Prepared once for the whole loop; each pass binds all three parameters again, so no
            // value of the previous tag remains.
            auto attach = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"ATTACH_TAG_TO_OBJECT">()));
            for (const std::string& name : incident.tags)
            {
                // The name is resolved on the same connection, hence inside the same transaction.
                // An id of -1 means the tag could not be had, and that one tag is enough to give
                // up the whole incident.
                const std::int32_t tagId = da::tags_detail::tagIdForName(*connection, statements(), name);
                if (tagId == -1)
                    return false;
                attach->setInt32(0, tagId);
                attach->setInt64(1, id);
                attach->setInt32(2, da::console_incidents_detail::kIncidentType);
                // A binding that wrote no row leaves no record, so the history shows only tags
                // that were really attached.
                if (attach->executeUpdate() > 0 && actor)
                    records->push_back(da::tags_detail::bindingRecord(id, tagId, ah::DatabaseObjectType::Incident,
                                                                      ah::ActionHistoryOperation::TagAttached, *actor));
            }

            // Read once before the loop, so that the objects of one attempt carry the same time.
            // When the time has no calendar form, NULL is stored, and getIncidentObjects later
            // returns it as an all-zero time.
            const std::optional<std::tm> linked = da::toUtcTm(now());
            auto link = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"INSERT_INCIDENT_OBJECT">()));
            for (const da::NewConsoleIncident::Object& object : incident.objects)
            {
                link->setInt32(0, id);
                link->setInt64(1, object.id);
                link->setInt32(2, static_cast<std::int32_t>(object.type));
                if (linked)
                    link->setDateTime(3, *linked, dbc::DateTimeKind_DateTime);
                else
                    link->setNull(3);
                // The objects given at creation are those the incident starts from, so they are
                // linked as origins.
                link->setBool(4, true);
                // The graph names a linked object by this UUID. It is drawn for each link, and a
                // repeated attempt draws new ones, since the links of the earlier attempt were
                // undone.
                const boost::uuids::uuid node = da::console_incidents_detail::newNodeUuid();
                link->setBytes(5, node.data, node.size());
                // The same object named twice is linked once.
                if (link->executeUpdate() > 0 && recorded)
                    records->emplace_back(id, object.id, da::console_incidents_detail::kIncidentType,
                                          static_cast<std::int32_t>(ah::ActionHistoryOperation::ObjectAdded), 0,
                                          actor->user, std::to_string(static_cast<std::int32_t>(object.type)));
            }
            // Set at the very end, after the tags and objects are in place.
            incidentId = id;
            return true;
        },
        da::markWrittenOf(actor));
    // A step that failed undid the incident: its id names nothing.
    if (!stored)
        return std::nullopt;
    return incidentId;
}

// Changes the texts and the staff flag, and returns whether exactly one row was changed. A result
// of false can therefore mean that no incident has that id, which updateIncidentSeverity and
// updateIncidentAssignee do not tell.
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
            const bool changed = prepared->executeUpdate() == 1;
            // The second value is -1 because the change concerns the incident itself and not one
            // of its objects. The result is 0 when the row changed and 2 when it did not, so the
            // record can only be built after the update has run.
            if (actor && !externalIncidentManagement())
                records->emplace_back(incidentId, -1, da::console_incidents_detail::kIncidentType,
                                      static_cast<std::int32_t>(ah::ActionHistoryOperation::Modified), changed ? 0 : 2,
                                      actor->user, std::nullopt);
            return changed;
        },
        da::markWrittenOf(actor));
}

// Stores the new severity and records it for the actor, unless incidents are managed externally.
// The severity is passed on as it comes, without a range check, so the caller must give a valid
// value.
bool IncidentsDataAccess::updateIncidentSeverity(std::int32_t incidentId, std::int32_t severity, bool staffFlag,
                                                 const da::AuditActor* actor)
{
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_INCIDENT_SEVERITY">()));
            // The flag comes first here and the severity second, while the assignee's statement
            // takes its value first and the flag second. The numbers must follow each statement's
            // own text.
            prepared->setBool(0, staffFlag);
            prepared->setInt32(1, severity);
            prepared->setInt32(2, incidentId);
            // The row count is not looked at: the call returns true even when no row matched the
            // id.
            prepared->executeUpdate();
            // The new severity goes into the note as decimal text, so severity 2 is recorded as
            // "2". The earlier severity is not kept.
            if (actor && !externalIncidentManagement())
                records->emplace_back(incidentId, -1, da::console_incidents_detail::kIncidentType,
                                      static_cast<std::int32_t>(ah::ActionHistoryOperation::SeverityChanged), 0,
                                      actor->user, std::to_string(severity));
            return true;
        },
        da::markWrittenOf(actor));
}

// Works like updateIncidentSeverity: the number of changed rows is ignored, and the note of the
// history record holds the new assignee's UUID as text, not the previous one's.
bool IncidentsDataAccess::updateIncidentAssignee(std::int32_t incidentId, const boost::uuids::uuid& assignee,
                                                 bool staffFlag, const da::AuditActor* actor)
{
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_INCIDENT_ASSIGNEE">()));
            da::bindUuidOrNull(*prepared, 0, assignee);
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

// Remembers the incident for the user, for getCurrentIncidentId to read back. It makes no history
// record and drops the result of the call, so a caller is not told by a return value whether the
// mark was stored.
void IncidentsDataAccess::markCurrentIncident(const boost::uuids::uuid& user, std::int32_t incidentId)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"MARK_CURRENT_INCIDENT">()));
        da::bindUuidOrNull(*prepared, 0, user);
        // The statement has two places for the incident id, so it is bound at 1 and again at 2;
        // both must get the same value.
        prepared->setInt32(1, incidentId);
        prepared->setInt32(2, incidentId);
        prepared->executeUpdate();
        return true;
    });
}

// Stores the layout together with the 20-byte hash of the graph it was made for.
// getIncidentGraphBlob asks for both the incident and the hash, so a layout made for another state
// of the graph is not returned.
void IncidentsDataAccess::storeIncidentGraphBlob(std::int32_t incidentId, const std::array<std::uint8_t, 20>& graphHash,
                                                 const std::string& blob)
{
    // One upsert on the incident's key: the layout is replaced in place, never cleared first, so a failed
    // store leaves the earlier layout as it was.
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"STORE_INCIDENT_GRAPH_BLOB">()));
        // The layout and its hash are bound before the incident id, whereas the reading statement
        // takes the id first.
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
    // The row read here gives the author's UUID in column 0, the object's id in column 1 and the
    // object's type in column 2.
    auto owner = connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_COMMENT_OWNER">()));
    owner->setInt32(0, commentId);
    auto rows = owner->executeQuery();
    // A missing comment, a comment without a stored author and a nil user are refused alike.
    // Without the last test, a nil user would equal an author stored as sixteen zero bytes.
    if (!rows || !rows->next() || rows->isNull(0) || user.is_nil())
        return false;
    boost::uuids::uuid author{};
    rows->getBytes(0, author.data, author.size());
    // The object counts as well as the author: a comment on object 12 is refused when the caller
    // names object 13, even if the user wrote it.
    return author == user && rows->getInt64(1) == objectId && rows->getInt32(2) == static_cast<std::int32_t>(type);
}

// A change a user makes to a comment of their own: the statement, binding the new text (when there is one)
// before the comment id, and the operation it is recorded as.
struct CommentChange
{
    ESqlStatement statement;
    ah::ActionHistoryOperation operation;
    // Borrowed from the caller and null for a deletion. The text must stay alive until
    // changeOwnComment returns, because a repeated attempt binds it again.
    const std::string* text;
};

struct OwnComment
{
    std::int32_t commentId;
    std::int64_t objectId;
    ah::DatabaseObjectType type;
    // A reference, not a copy, so the user's UUID must outlive this struct.
    const boost::uuids::uuid& user;
};

// The change in one transaction with the lock on the comment's row, refused unless the comment is the
// user's own on that object; recorded for the actor when there is one.
bool changeOwnComment(DataAccessArea& data, const dbc::ISqlStatementsHandler& statements, const CommentChange& change,
                      const OwnComment& comment, const da::AuditActor* actor)
{
    // Becomes true only once a history record was made. It stays false when the comment is refused
    // or when there is no actor.
    bool recorded = false;
    return data.retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // Must come before the change on this same connection. A refusal returns false with
            // nothing written and nothing recorded.
            if (!lockOwnComment(*connection, statements, comment.commentId, comment.objectId, comment.type,
                                comment.user))
                return false;
            auto prepared = connection->prepareCachedStatement(statements.getStatement(change.statement));
            // An update binds the text at 0 and the comment id at 1; a deletion has no text, so
            // the id moves to 0.
            std::uint32_t index = 0;
            if (change.text)
                prepared->setString(index++, *change.text);
            prepared->setInt32(index, comment.commentId);
            prepared->executeUpdate();
            if (actor)
            {
                // The record is filed under the object that carries the comment, with that
                // object's type; the comment's own id takes the second place.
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

// Replaces the text of a comment if the user wrote it on exactly that object, and returns false
// otherwise. The text is handed on by address, which holds because changeOwnComment finishes its
// work before it returns.
bool IncidentsDataAccess::updateOwnComment(std::int32_t commentId, std::int64_t objectId, ah::DatabaseObjectType type,
                                           const boost::uuids::uuid& user, const std::string& text,
                                           const da::AuditActor* actor)
{
    return da::console_incidents_detail::changeOwnComment(
        *this, statements(), {dbc::sqlStatement<"UPDATE_COMMENT">(), ah::ActionHistoryOperation::CommentUpdated, &text},
        {commentId, objectId, type, user}, actor);
}

// Follows the same path as updateOwnComment, with a null text so that the comment id becomes the
// statement's only parameter.
bool IncidentsDataAccess::deleteOwnComment(std::int32_t commentId, std::int64_t objectId, ah::DatabaseObjectType type,
                                           const boost::uuids::uuid& user, const da::AuditActor* actor)
{
    return da::console_incidents_detail::changeOwnComment(
        *this, statements(),
        {dbc::sqlStatement<"DELETE_COMMENT">(), ah::ActionHistoryOperation::CommentDeleted, nullptr},
        {commentId, objectId, type, user}, actor);
}

}  // namespace da

// Incidents kept in this database as the console reads them: the incident, its objects, its graph, the
// graph's stored layout and the user's current incident.
namespace da::incident_reads_detail
{

// Gives an all-zero time for NULL. Its year field of 0 is how readers recognise that no time is
// stored, so a NULL column must not reach getDateTime.
std::tm readTime(dbc::ResultSet& rows, std::uint32_t index)
{
    return rows.isNull(index) ? std::tm{} : rows.getDateTime(index);
}

}  // namespace da::incident_reads_detail

namespace da
{

// Reads one incident with its counts, people, tags and group path, or nothing when no row matches.
// The result is built inside the work, so a repeated attempt starts from a fresh object.
std::optional<da::Incident> IncidentsDataAccess::getIncident(std::int32_t incidentId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::Incident> {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_INCIDENT">()));
        // The language comes before the incident id in this statement.
        prepared->setInt32(0, languageId());
        prepared->setInt32(1, incidentId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::Incident read;
        // Fields are taken by position. Columns 0 and 19 to 21 of the row are not used here, so a
        // change to the statement's column list has to keep the other positions as they are.
        read.name = rows->getString(1);
        read.description = rows->getString(2);
        read.recommendedActions = rows->getString(3);
        read.status = static_cast<incidents::IncidentStatus>(rows->getInt32(4));
        read.severity = static_cast<incidents::IncidentSeverity>(rows->getInt32(5));
        read.investigatedByKorvan = rows->getBool(6);
        // The author and the assignee are each a UUID followed by a name, in columns 7 and 8 and
        // in 9 and 10.
        read.author = {da::readUuidOrNil(*rows, 7), rows->getString(8)};
        read.assignee = {da::readUuidOrNil(*rows, 9), rows->getString(10)};
        read.modulesCount = rows->getUInt32(11);
        read.alarmsCount = rows->getUInt32(12);
        read.computersCount = rows->getUInt32(13);
        read.processesCount = rows->getUInt32(14);
        read.accessGroup = rows->getInt32(15);
        read.accessGroupPath = rows->getString(16);
        // The tags arrive as one JSON array in a single column; NULL leaves the list empty.
        if (!rows->isNull(17))
            read.tags = da::parseJsonArrayColumn(rows->getString(17));
        read.creationTime = da::incident_reads_detail::readTime(*rows, 18);
        // Left unset for NULL, so that an incident without a reason is not taken for one whose
        // reason has the number 0.
        if (!rows->isNull(22))
            read.statusReason = static_cast<incidents::IncidentStatusReason>(rows->getInt32(22));
        return read;
    });
}

// An empty result means that no incident was found, which a status of 0 does not: 0 is the open
// status.
std::optional<std::int32_t> IncidentsDataAccess::getIncidentStatus(std::int32_t incidentId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::int32_t> {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_STATUS">()));
        prepared->setInt32(0, incidentId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getInt32(0);
    });
}

// Lists the objects linked to an incident, of one type or of all. The limit counts only together
// with a type; given alone it is ignored and the full list is returned.
std::vector<da::IncidentRelatedObject>
IncidentsDataAccess::getIncidentObjects(std::int32_t incidentId, std::optional<ah::DatabaseObjectType> type,
                                        std::optional<std::int32_t> limit)
{
    // The choice of statement and the bindings below must agree. With no type there is one
    // parameter, with a type there are two, and with a type and a limit three.
    const ESqlStatement statement = !type   ? dbc::sqlStatement<"GET_INCIDENT_OBJECTS">()
                                    : limit ? dbc::sqlStatement<"GET_INCIDENT_OBJECTS_OF_TYPE_WITH_LIMIT">()
                                            : dbc::sqlStatement<"GET_INCIDENT_OBJECTS_OF_TYPE">();
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(statements().getStatement(statement));
        prepared->setInt32(0, incidentId);
        if (type)
            prepared->setInt32(1, static_cast<std::int32_t>(*type));
        // Tests the type again because a limit without a type selected the statement that has no
        // place for it.
        if (type && limit)
            prepared->setInt32(2, *limit);
        auto rows = prepared->executeQuery();
        std::vector<da::IncidentRelatedObject> read;
        while (rows && rows->next())
            read.push_back({rows->getInt64(0), static_cast<ah::DatabaseObjectType>(rows->getUInt32(1)),
                            da::incident_reads_detail::readTime(*rows, 2), rows->getBool(3)});
        return read;
    });
}

// Reads the nodes and edges of the graph in one query. An incident without rows gives an empty
// graph, not an error, so the result does not tell whether the incident exists.
da::IncidentGraph IncidentsDataAccess::getIncidentGraph(std::int32_t incidentId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        // Table names cannot be bound as parameters, so they are put into the statement's text as
        // identifiers, in the order of its three places.
        const dbc::SqlRequest request = statements().formatStatement(
            dbc::sqlStatement<"GET_INCIDENT_GRAPH">(), dbc::SqlIdentifier("incidents_objects"),
            dbc::SqlIdentifier("incident_edges"), dbc::SqlIdentifier("incidents_objects"));
        auto prepared = connection->prepareCachedStatement(request);
        // The statement names the incident in two places, and both parameters need the same id.
        prepared->setInt32(0, incidentId);
        prepared->setInt32(1, incidentId);
        auto rows = prepared->executeQuery();
        // Made anew for each attempt. A reader kept across attempts would hold edges of the failed
        // one and list them twice.
        da::IncidentGraphReader reader;
        if (rows)
            reader.read(*rows);
        return reader.take();
    });
}

// Returns the stored layout only when it belongs to this incident and to a graph with this hash.
// An empty optional means no such layout, while an empty string would be one that was stored
// empty.
std::optional<std::string> IncidentsDataAccess::getIncidentGraphBlob(std::int32_t incidentId,
                                                                     const std::array<std::uint8_t, 20>& graphHash)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_GRAPH_BLOB">()));
        prepared->setInt32(0, incidentId);
        prepared->setBytes(1, graphHash.data(), graphHash.size());
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getString(0);
    });
}

// Returns the incident last set through markCurrentIncident, or nothing when the user has no such
// row.
std::optional<std::int32_t> IncidentsDataAccess::getCurrentIncidentId(const boost::uuids::uuid& user)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::int32_t> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_CURRENT_INCIDENT_ID">()));
        da::bindUuidOrNull(*prepared, 0, user);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getInt32(0);
    });
}

// Reads the comments on one object, limited by the given groups. The object is named by id and
// type together, since ids of different types can be equal.
std::vector<da::Comment> IncidentsDataAccess::getComments(std::int64_t objectId, ah::DatabaseObjectType type,
                                                          const std::vector<std::int32_t>& groupIds)
{
    // The ids become part of the statement's text, because their number varies. They are formatted
    // from integers, so the list holds only digits, minus signs and commas.
    std::string groups;
    for (const std::int32_t id : groupIds)
        groups += (groups.empty() ? "" : ",") + std::to_string(id);
    // No group at all still makes a valid list, one that matches none.
    if (groups.empty())
        groups = "-1";
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().formatStatement(dbc::sqlStatement<"GET_COMMENTS">(), dbc::SqlFragment(groups)));
        prepared->setInt64(0, objectId);
        prepared->setInt32(1, static_cast<std::int32_t>(type));
        auto rows = prepared->executeQuery();
        std::vector<da::Comment> read;
        // The two times are read through readTime, so a comment with a NULL time carries an
        // all-zero one. A missing author becomes the nil UUID.
        while (rows && rows->next())
            read.push_back({rows->getInt32(0), rows->getString(1), rows->getString(2),
                            da::incident_reads_detail::readTime(*rows, 3),
                            da::incident_reads_detail::readTime(*rows, 4), da::readUuidOrNil(*rows, 5)});
        return read;
    });
}

}  // namespace da

namespace da::incident_reads_detail
{

// The group ids of a statement's list; a list that matches nothing when there are none.
std::string groupList(const std::vector<std::int32_t>& groupIds)
{
    // The comma goes in front of an id and is left out while the list is still empty: 4 and 7 give
    // "4,7".
    std::string list;
    for (const std::int32_t id : groupIds)
        list += (list.empty() ? "" : ",") + std::to_string(id);
    return list.empty() ? "-1" : list;
}

}  // namespace da::incident_reads_detail

namespace da
{

// Counts incidents by author. When a representative is given, the rows of the system users are
// folded into a single entry under the representative's name and UUID; without one they stay as
// they are.
std::vector<da::IncidentCountByAuthor>
IncidentsDataAccess::getTopIncidentCountByAuthor(const std::vector<std::int32_t>& groupIds, std::uint64_t limit,
                                                 const da::WebConsoleUserEx* representative,
                                                 const std::vector<boost::uuids::uuid>& systemUsers)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareStatement(
            statements().formatStatement(dbc::sqlStatement<"GET_TOP_INCIDENT_COUNT_BY_AUTHOR">(),
                                         dbc::SqlFragment(da::incident_reads_detail::groupList(groupIds))));
        auto rows = prepared->executeQuery();
        std::vector<da::IncidentCountByAuthor> read;
        // The sum and the flag are kept apart so that the representative is added only when a
        // system user really had a row, even if the sum is 0.
        std::int32_t merged = 0;
        bool matched = false;
        while (rows && rows->next())
        {
            // The statement gives the count first and the name second, the reverse of the order in
            // the struct.
            da::IncidentCountByAuthor author{rows->getString(1), static_cast<std::int32_t>(rows->getInt64(0)),
                                             da::readUuidOrNil(*rows, 2)};
            // With system users at 5 and 3 and another author at 6, the 5 and 3 go into merged and
            // only the 6 is listed here.
            if (representative && std::find(systemUsers.begin(), systemUsers.end(), author.uuid) != systemUsers.end())
            {
                merged += author.count;
                matched = true;
            }
            else
                read.push_back(std::move(author));
        }
        if (matched)
        {
            // The merged entry is appended at the end and has to be moved to its rank: 6 followed
            // by 8 becomes 8, 6. The stable sort leaves authors with equal counts in the
            // statement's order, and the merged entry after them.
            read.push_back({representative->name, merged, representative->uuid});
            std::stable_sort(read.begin(), read.end(),
                             [](const auto& left, const auto& right) { return left.count > right.count; });
        }
        // Cut only after the merge. The limit is not given to the statement, because system users
        // with small counts could be cut off before they were added up.
        if (read.size() > limit)
            read.resize(limit);
        return read;
    });
}

// Returns one entry for each of 30 days, the oldest first and today last, with a count of 0 for
// days without incidents.
std::vector<da::DailyObjects> IncidentsDataAccess::getIncidentsTimeline(const std::vector<std::int32_t>& groupIds)
{
    constexpr int kDays = 30;
    return retrySqlValue([&](dbc::Connection* connection) {
        // Days are UTC days throughout: the statement's dates and the buckets agree whatever the server's
        // own time zone.
        const std::int64_t nowSeconds = now().time_since_epoch().count() / utils::kTicksPerSecond;
        const std::int64_t secondsPerDay = utils::kTicksPerDay / utils::kTicksPerSecond;
        // Cuts the time back to midnight UTC. For 1700000000 seconds the remainder is 80000, so
        // today is 1699920000.
        const std::int64_t today = nowSeconds - nowSeconds % secondsPerDay;
        // 29 days back, not 30, because today is one of the days shown: from 1699920000 this gives
        // 1697414400.
        const std::int64_t first = today - (kDays - 1) * secondsPerDay;
        std::map<std::int64_t, std::int64_t> counts;
        auto prepared = connection->prepareStatement(
            statements().formatStatement(dbc::sqlStatement<"GET_DAILY_INCIDENTS_STATS">(),
                                         dbc::SqlFragment(da::incident_reads_detail::groupList(groupIds))));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            // A row without a date belongs to no day and is skipped.
            if (rows->isNull(0))
                continue;
            const std::int64_t day = utils::utcSecondsFromTm(rows->getDateTime(0));
            // A day outside the 30 shown (a clock that moved on since the statement ran) is left out.
            if (day >= first && day <= today)
                counts[day - day % secondsPerDay] += rows->getInt64(1);
        }
        // Walks over the days rather than over the counts, so that a day the statement had no row
        // for still gets its entry.
        std::vector<da::DailyObjects> read;
        for (std::int64_t day = first; day <= today; day += secondsPerDay)
        {
            const auto found = counts.find(day);
            const std::time_t time = static_cast<std::time_t>(day);
            std::tm fields{};
            ::gmtime_r(&time, &fields);
            // The text takes 19 characters and the closing zero, as in "2023-11-14 00:00:00", so
            // 32 are enough.
            char text[32];
            std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &fields);
            read.push_back({found == counts.end() ? 0 : found->second, text});
        }
        return read;
    });
}

}  // namespace da

// Incidents that scripts create and change through the public API: the incident with its type, and the removal
// of one of its objects with its graph edges, each as one unit.
namespace da
{

namespace
{
namespace public_incidents
{

// The number under which the creation of an incident is recorded by insertNewIncident.
constexpr auto kIncident = static_cast<std::int32_t>(ah::DatabaseObjectType::Incident);

// The id of the incident type of that name, recorded first when it is new; nothing when that fails.
std::optional<std::int32_t> typeIdOf(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                     const std::string& name)
{
    // Looks the name up first, so a known type is not inserted again. Both statements run on the
    // caller's connection, so a type added here is undone together with an incident that fails
    // later.
    auto find = connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_INCIDENT_TYPE_ID">()));
    find->setString(0, name);
    if (auto rows = find->executeQuery(); rows && rows->next())
        return rows->getInt32(0);
    auto insert =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"INSERT_INCIDENT_TYPE">()));
    insert->setString(0, name);
    return insertRowGettingId32(*insert, connection);
}

// A time before 1970 has no calendar form: such an incident is due for closing at once.
std::tm closingTime(utils::TimePoint time)
{
    if (const std::optional<std::tm> fields = da::toUtcTm(time))
        return *fields;
    // Gives 1970-01-01 00:00:00. The day and year must be set, since an all-zero time would mean
    // day 0 of January 1900, which is no valid date.
    std::tm epoch{};
    epoch.tm_mday = 1;
    epoch.tm_year = 70;
    return epoch;
}

}  // namespace public_incidents
}  // namespace

// Creates an incident with an optional type and closing time, and on request its counterpart in
// the cloud. The type is resolved first because the row refers to its id. Nothing is returned when
// the work fails; otherwise the local id comes back with the cloud UUID, which is empty if no
// cloud incident was asked for.
std::optional<da::CreatedPublicIncident> IncidentsDataAccess::insertNewIncident(const da::NewPublicIncident& incident,
                                                                                const da::AuditActor* actor)
{
    using namespace public_incidents;
    std::optional<std::int32_t> incidentId;
    // Kept across the retries of the work: the cloud service is asked once, however often the rows are written.
    std::optional<boost::uuids::uuid> cloudUuid;
    const bool stored = retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // Cleared at each attempt, unlike cloudUuid: the local row of an undone attempt is
            // gone, but the cloud incident made for it remains.
            incidentId.reset();
            std::optional<std::int32_t> typeId;
            // A missing name is allowed and stores no type. A given name that cannot be resolved
            // ends the work before the incident is inserted.
            if (incident.typeName)
            {
                typeId = typeIdOf(*connection, statements(), *incident.typeName);
                if (!typeId)
                    return false;
            }
            auto insert = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"INSERT_NEW_INCIDENT">()));
            insert->setString(0, incident.name);
            insert->setString(1, incident.description);
            insert->setString(2, incident.recommendedActions);
            // The recommended actions come as plain text here, with no identifier of a rule beside
            // them.
            insert->setNullBinary(3);
            insert->setInt32(4, static_cast<std::int32_t>(incident.severity));
            da::bindUuidOrNull(*insert, 5, incident.author);
            da::bindUuidOrNull(*insert, 6, incident.assignee);
            insert->setBool(7, incident.staffFlag);
            insert->setInt32(8, incident.accessGroup);
            if (typeId)
                insert->setInt32(9, *typeId);
            else
                insert->setNull(9);
            // NULL means that no closing time is set. A given time from before 1970 is stored as
            // the start of 1970 instead, so it is not mistaken for none.
            if (incident.autoCloseTime)
                insert->setDateTime(10, closingTime(*incident.autoCloseTime), dbc::DateTimeKind_DateTime);
            else
                insert->setNull(10);
            const std::optional<std::int32_t> newId = insertRowGettingId32(*insert, *connection);
            if (!newId)
                return false;
            incidentId = newId;
            if (actor && !externalIncidentManagement())
                records->emplace_back(*newId, -1, kIncident,
                                      static_cast<std::int32_t>(ah::ActionHistoryOperation::Created), 0, actor->user,
                                      std::nullopt);
            // Last, inside the transaction: when the service refuses, the local row goes with the rollback.
            if (incident.createInCloud && !cloudUuid)
                cloudUuid = incident.createInCloud();
            return true;
        },
        da::markWrittenOf(actor));
    if (!stored || !incidentId)
        return std::nullopt;
    return da::CreatedPublicIncident{*incidentId, cloudUuid};
}

}  // namespace da

// The cloud incident service's identifiers of local incidents.
namespace da
{

// Finds the cloud identifier linked to a local incident. No row gives an empty result, while a row
// with NULL columns gives an identifier whose UUIDs are nil, so callers have to tell the two
// apart.
std::optional<kelvo_incidents::IncidentId> IncidentsDataAccess::getIncidentKelvoUuidByDbId(std::int32_t incidentId)
{
    std::optional<kelvo_incidents::IncidentId> result;
    retrySqlCall([&](dbc::Connection* connection) {
        // Cleared because a repeated attempt may find no row.
        result.reset();
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_KELVO_UUID_BY_DB_ID">()));
        prepared->setInt32(0, incidentId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        // The tenant is part of the reference: the service finds the incident in the tenant it was made in.
        kelvo_incidents::IncidentId linked{{}, boost::uuids::uuid{}};
        // Each column is copied only when it is set. A NULL leaves the nil UUID in its place, and
        // the other column is still read.
        if (!rows->isNull(0))
            rows->getBytes(0, linked.uuid.data, linked.uuid.size());
        if (!rows->isNull(1))
            rows->getBytes(1, linked.tenantUuid->data, linked.tenantUuid->size());
        result = linked;
        return true;
    });
    return result;
}

// The opposite way: from the cloud service's UUID to the local id, or nothing when no incident is
// linked to it.
std::optional<std::int32_t> IncidentsDataAccess::getIncidentDbIdByKelvoUuid(const boost::uuids::uuid& incidentUuid)
{
    std::optional<std::int32_t> result;
    retrySqlCall([&](dbc::Connection* connection) {
        result.reset();
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_DB_ID_BY_KELVO_UUID">()));
        // A nil UUID is bound as NULL and not as sixteen zero bytes, in the way
        // bindNameAndOptionalUuid does it.
        if (incidentUuid.is_nil())
            prepared->setNullBinary(0);
        else
            prepared->setBytes(0, incidentUuid.data, incidentUuid.size());
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        result = rows->getInt32(0);
        return true;
    });
    return result;
}

}  // namespace da

namespace da
{

namespace
{

constexpr std::int32_t kIncidentObjectType = static_cast<std::int32_t>(ah::DatabaseObjectType::Incident);
constexpr std::int32_t kStatusChanged = static_cast<std::int32_t>(ah::ActionHistoryOperation::StatusChanged);
// These two statuses have their own flags in the statement of updateIncidentStatus.
constexpr std::int32_t kStatusOpen = 0;
constexpr std::int32_t kStatusInProgress = 1;

}  // namespace

// Unlinks an object and removes the edges that depend on it in one transaction. It returns true
// even if the object was not linked, so the result tells that the work was done, not that
// something was removed.
bool IncidentsDataAccess::removeIncidentObject(std::int32_t incidentId, std::int64_t objectId,
                                               ah::DatabaseObjectType type, const da::AuditActor* actor)
{
    // Extra nodes are left out of the history, as is everything while incidents are managed
    // externally.
    const bool audit = actor && !da::isIncidentExtraNodeType(type) && !externalIncidentManagement();
    bool recorded = false;
    const auto work = [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
        auto remove = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"REMOVE_INCIDENT_OBJECT">()));
        remove->setInt32(0, incidentId);
        remove->setInt64(1, objectId);
        remove->setInt32(2, static_cast<std::int32_t>(type));
        // Remembered because the steps below depend on it: the extra node, the time of the last
        // update and the record are touched only when a link was really removed. The edges are
        // removed in either case.
        const bool unlinked = remove->executeUpdate() > 0;
        // An extra node lives only through the incident that links it.
        if (unlinked && da::isIncidentExtraNodeType(type))
        {
            // Follows the unlinking, whose row count tells that this incident did hold the node.
            auto node = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"REMOVE_INCIDENT_EXTRA_NODE">()));
            node->setInt64(0, objectId);
            node->executeUpdate();
        }
        // A detection is no node of the graph: its edges are those it carries. Any other object takes
        // the edges that start or end at it along.
        if (type == ah::DatabaseObjectType::Alarm)
        {
            auto edges = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"REMOVE_INCIDENT_EDGES_WITH_DETECTION">()));
            edges->setInt32(0, incidentId);
            edges->setInt64(1, objectId);
            edges->executeUpdate();
        }
        else
        {
            auto edges = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"REMOVE_INCIDENT_EDGES_WITH_OBJECT">()));
            // The id and type are bound twice, at 1 and 2 and again at 3 and 4, because the object
            // can be at either end of an edge.
            edges->setInt32(0, incidentId);
            edges->setInt64(1, objectId);
            edges->setInt32(2, static_cast<std::int32_t>(type));
            edges->setInt64(3, objectId);
            edges->setInt32(4, static_cast<std::int32_t>(type));
            edges->executeUpdate();
        }
        if (unlinked)
        {
            // A call that unlinked nothing leaves the incident's last update as it was.
            auto touch = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_INCIDENT_LAST_UPDATE">()));
            touch->setInt32(0, incidentId);
            touch->executeUpdate();
        }
        // Only a removal that happened is recorded.
        if (unlinked && audit)
        {
            records->emplace_back(incidentId, objectId, kIncidentObjectType,
                                  static_cast<std::int32_t>(ah::ActionHistoryOperation::ObjectRemoved), 0, actor->user,
                                  std::to_string(static_cast<std::int32_t>(type)));
            recorded = true;
        }
        return true;
    };
    return retrySqlCallWithAudit(work, da::markWrittenWhenRecorded(actor, recorded));
}

// Lists the ids of the incidents the statement finds due for closing. It changes none of them;
// closing one is a separate call to updateIncidentStatus.
std::vector<int> IncidentsDataAccess::getIncidentsToAutoClose()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        // Local to the work, so a repeated attempt does not add the same ids a second time.
        std::vector<int> read;
        auto rows =
            connection
                ->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_INCIDENTS_TO_AUTO_CLOSE">()))
                ->executeQuery();
        while (rows && rows->next())
            read.push_back(rows->getInt32(0));
        return read;
    });
}

// Sets the status, the staff flag and the optional reason. The reason belongs to this change
// alone: a call without one stores NULL and so clears a reason set earlier.
bool IncidentsDataAccess::updateIncidentStatus(int incidentId, std::int32_t status,
                                               const std::optional<std::int32_t>& reason, bool staffFlag,
                                               const da::AuditActor* actor)
{
    const auto work = [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
        if (actor)
        {
            // The note holds the status and, when given, the reason after a comma: status 2 with
            // reason 5 is "2,5", and without a reason just "2".
            std::string note = std::to_string(status);
            if (reason)
                note += "," + std::to_string(*reason);
            records->emplace_back(incidentId, kIncidentObjectType, kStatusChanged, 0, actor->user, std::move(note));
        }
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"UPDATE_INCIDENT_STATUS">()));
        prepared->setInt32(0, status);
        prepared->setBool(1, staffFlag);
        // Two flags tell the statement which status is being entered: status 0 gives true and
        // false, status 1 false and true, and other statuses give false for both.
        prepared->setBool(2, status == kStatusOpen);
        prepared->setBool(3, status == kStatusInProgress);
        if (reason)
            prepared->setInt32(4, *reason);
        else
            prepared->setNull(4);
        prepared->setInt32(5, incidentId);
        // The number of changed rows is ignored, so true does not prove that the incident exists.
        prepared->executeUpdate();
        return true;
    };
    return retrySqlCallWithAudit(work, da::markWrittenOf(actor));
}

}  // namespace da
