// The access group of the objects that have one: read for every such type, changed for those the console
// moves between groups.
#include "db/access/ObjectAccessGroupsDataAccess.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "common/errors/DomainError.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/AuditActor.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da::access_groups_detail
{

std::optional<ESqlStatement> readStatement(ah::DatabaseObjectType type)
{
    switch (type)
    {
    case ah::DatabaseObjectType::Alarm:
        return dbc::sqlStatement<"GET_ALARM_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Computer:
        return dbc::sqlStatement<"GET_COMPUTER_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Process:
        return dbc::sqlStatement<"GET_PROCESS_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Rule:
        return dbc::sqlStatement<"GET_RULE_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Exclusion:
        return dbc::sqlStatement<"GET_EXCLUSION_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Task:
        return dbc::sqlStatement<"GET_BACKGROUND_TASK_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Incident:
        return dbc::sqlStatement<"GET_INCIDENT_ACCESS_GROUP">();
    default:
        return std::nullopt;
    }
}

std::optional<ESqlStatement> changeStatement(ah::DatabaseObjectType type)
{
    switch (type)
    {
    case ah::DatabaseObjectType::Rule:
        return dbc::sqlStatement<"UPDATE_RULE_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Exclusion:
        return dbc::sqlStatement<"UPDATE_EXCLUSIONS_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Task:
        return dbc::sqlStatement<"UPDATE_BACKGROUND_TASK_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Incident:
        return dbc::sqlStatement<"UPDATE_INCIDENT_ACCESS_GROUP">();
    default:
        return std::nullopt;
    }
}

}  // namespace da::access_groups_detail

namespace da
{

std::optional<int> ObjectAccessGroupsDataAccess::getObjectAccessGroup(std::int64_t objectId,
                                                                      ah::DatabaseObjectType type)
{
    const std::optional<ESqlStatement> statement = da::access_groups_detail::readStatement(type);
    // A request naming a type without access groups asks for what does not exist.
    if (!statement)
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "Objects of this type have no access group");
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<int> {
        auto prepared = connection->prepareStatement(statements().getStatement(*statement));
        prepared->setInt64(0, objectId);
        dbc::ResultSetPtr rows = prepared->executeQuery();
        if (!rows->next() || rows->isNull(0))
            return std::nullopt;
        const int group = rows->getInt32(0);
        while (rows->next())
        {
        }
        return group;
    });
}

bool ObjectAccessGroupsDataAccess::updateObjectAccessGroup(std::int64_t objectId, int accessGroup,
                                                           ah::DatabaseObjectType type, const da::AuditActor* actor)
{
    const std::optional<ESqlStatement> statement = da::access_groups_detail::changeStatement(type);
    if (!statement || statements().getStatement(*statement).text.empty())
        return false;
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            auto prepared = connection->prepareStatement(statements().getStatement(*statement));
            prepared->setInt32(0, accessGroup);
            prepared->setInt64(1, objectId);
            prepared->executeUpdate();
            if (actor)
                records->emplace_back(objectId, -1, static_cast<std::int32_t>(type),
                                      static_cast<std::int32_t>(ah::ActionHistoryOperation::AccessGroupModified), 0,
                                      actor->user, std::nullopt);
            return true;
        },
        da::markWrittenOf(actor));
}

}  // namespace da
