#include "eventwriter/NewUserGroupReference.h"

#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "eventwriter/SqlValueRenderer.h"
#include "eventwriter/SqlWriterError.h"

namespace eventwriter
{

NewUserGroupReference::NewUserGroupReference(std::int32_t computerId, std::u16string sid, std::int32_t sidNameUse,
                                             std::u16string groupName)
    : m_computerId(computerId), m_sid(std::move(sid)), m_sidNameUse(sidNameUse), m_groupName(std::move(groupName))
{
}

void NewUserGroupReference::save(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements)
{
    if (id != -1)
        return;
    auto insert = connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"INSERT_USER_GROUP">()));
    insert->setInt32(0, m_computerId);
    if (m_sid.empty())
        insert->setNull(1);
    else
        insert->setWString(1, m_sid);
    insert->setInt32(2, m_sidNameUse);
    const std::u16string_view name = sql_values::truncatedKeepingPairs(m_groupName, sql_values::kUserNameWidth);
    if (name.empty())
        insert->setNull(3);
    else
        insert->setWString(3, name);
    if (insert->executeUpdate() == 0)
    {
        const auto stored = selectId(connection, statements, m_computerId, m_sid);
        if (!stored)
            throwSqlWriterError("Failed to get id of user group");
        id = *stored;
        return;
    }
    std::uint32_t inserted = 0;
    if (!connection.lastInsertId32(inserted) || inserted == 0)
        throwSqlWriterError("Failed retrieve id of inserted user group");
    id = static_cast<std::int32_t>(inserted);
}

}  // namespace eventwriter
