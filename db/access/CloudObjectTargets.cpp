/*
 * Turns group UUIDs into database ids and rewrites the groups that an object targets. Both
 * functions work on the caller's connection and open no transaction themselves, so their
 * statements belong to whatever transaction is open on it.
 */
#include "db/access/CloudObjectTargets.h"

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

// The groups of the UUIDs that the database knows; unknown UUIDs name no group.
std::vector<std::int32_t> groupIdsByUuids(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                          const std::vector<boost::uuids::uuid>& uuids)
{
    std::vector<std::int32_t> ids;
    if (uuids.empty())
        return ids;
    // Prepared once and run again for each UUID with a new value bound to parameter 0.
    auto prepared =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_GROUP_IDS_BY_UUIDS">()));
    for (const boost::uuids::uuid& uuid : uuids)
    {
        prepared->setBytes(0, uuid.data, uuid.size());
        auto rows = prepared->executeQuery();
        // Ids are appended as found, without removing duplicates: a UUID listed twice yields its
        // id twice.
        while (rows && rows->next())
            ids.push_back(rows->getInt32(0));
    }
    return ids;
}

// Replaces every target of the object with the groups.
void replaceTargets(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements, std::int32_t objectType,
                    std::int64_t objectId, const std::vector<std::int32_t>& groupIds)
{
    // The delete comes first, because run after the inserts it would remove the new rows too.
    auto remove = connection.prepareCachedStatement(
        statements.getStatement(dbc::sqlStatement<"REMOVE_ALL_TARGETS_FOR_OBJECT">()));
    remove->setInt32(0, objectType);
    remove->setInt64(1, objectId);
    remove->executeUpdate();
    // An empty list is a valid request that leaves the object with no targets.
    if (groupIds.empty())
        return;
    auto insert = connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"INSERT_TARGET">()));
    for (const std::int32_t groupId : groupIds)
    {
        insert->setInt32(0, objectType);
        insert->setInt64(1, objectId);
        insert->setInt32(2, groupId);
        insert->executeUpdate();
    }
}

}  // namespace da
