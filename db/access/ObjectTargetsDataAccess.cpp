// The targets of rules, exclusions and the other objects that have some.
#include "db/access/ObjectTargetsDataAccess.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

// Returns the target group ids of one object in the order the statement gives them. An object
// without targets gives an empty list, and so does a null result set.
std::vector<int> ObjectTargetsDataAccess::getTargetsForObject(ah::DatabaseObjectType type, std::int64_t objectId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<int> groupIds;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_TARGETS_FOR_OBJECT">()));
        prepared->setInt32(0, static_cast<std::int32_t>(type));
        prepared->setInt64(1, objectId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            groupIds.push_back(rows->getInt32(0));
        return groupIds;
    });
}

}  // namespace da

namespace rules_content_detail
{

// Reads the targets of all objects of one type with a single query and groups them by object id.
// Rows (5, 1), (5, 2) and (8, 1) give 5 the list 1, 2 and 8 the list 1. An object without targets
// has no key, so callers must be ready for a missing entry.
std::unordered_map<std::int32_t, std::vector<std::int32_t>>
readAllTargets(da::DataAccessArea& access, const dbc::ISqlStatementsHandler& statements, std::int32_t objectType)
{
    return access.retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements.getStatement(dbc::sqlStatement<"GET_TARGETS_FOR_ALL_OBJECTS_OF_TYPE">()));
        prepared->setInt32(0, objectType);
        auto rows = prepared->executeQuery();
        // Each attempt starts from nothing, so a retried read does not list a target twice.
        std::unordered_map<std::int32_t, std::vector<std::int32_t>> targets;
        // Both columns are read as 64-bit numbers but kept as 32-bit ones, so the ids are expected
        // to fit. The subscript creates an object's list at its first row.
        while (rows && rows->next())
            targets[static_cast<std::int32_t>(rows->getInt64(0))].push_back(
                static_cast<std::int32_t>(rows->getInt64(1)));
        return targets;
    });
}

}  // namespace rules_content_detail

namespace da
{

// Shares its reader with the exclusions; only the object type passed in differs.
da::TargetsByRules ObjectTargetsDataAccess::getTargetsForAllRules()
{
    return rules_content_detail::readAllTargets(*this, statements(), ruleObjectType());
}

da::TargetsByExclusions ObjectTargetsDataAccess::getTargetsForAllExclusions()
{
    return rules_content_detail::readAllTargets(*this, statements(), exclusionObjectType());
}

}  // namespace da
