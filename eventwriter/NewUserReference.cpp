#include "eventwriter/NewUserReference.h"

#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "eventwriter/SqlValueRenderer.h"
#include "eventwriter/SqlWriterError.h"

namespace eventwriter
{

namespace
{

void newUserBindText(dbc::PreparedStatement& statement, std::uint32_t index, std::u16string_view text)
{
    if (text.empty())
        statement.setNull(index);
    else
        statement.setWString(index, text);
}

}  // namespace

NewUserReference::NewUserReference(std::int32_t computerId, std::u16string sid, std::int32_t sidNameUse,
                                   std::u16string name, std::u16string principalName, bool byName)
    : m_computerId(computerId),
      m_sid(std::move(sid)),
      m_sidNameUse(sidNameUse),
      m_name(std::move(name)),
      m_principalName(std::move(principalName)),
      m_byName(byName)
{
}

void NewUserReference::setName(std::u16string_view name)
{
    if (!name.empty())
        m_name = name;
}

void NewUserReference::setPrincipalName(std::u16string_view principalName)
{
    if (!principalName.empty())
        m_principalName = principalName;
}

void NewUserReference::save(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements)
{
    if (id != -1)
        return;
    auto insert =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"INSERT_PROCESS_OWNER">()));
    insert->setInt32(0, m_computerId);
    newUserBindText(*insert, 1, m_sid);
    insert->setInt32(2, m_sidNameUse);
    newUserBindText(*insert, 3, sql_values::truncatedKeepingPairs(m_name, sql_values::kUserNameWidth));
    newUserBindText(*insert, 4, sql_values::truncatedKeepingPairs(m_principalName, sql_values::kPrincipalNameWidth));
    if (insert->executeUpdate() == 0)
    {
        // Another writer stored the account first: the unique key kept its row, whose id is taken.
        auto select = connection.prepareCachedStatement(
            statements.getStatement(m_byName ? dbc::sqlStatement<"GET_PROCESS_OWNER_BY_CLIENT_AND_USER_NAME">()
                                             : dbc::sqlStatement<"GET_PROCESS_OWNER_BY_CLIENT_AND_SID">()));
        const std::u16string_view key =
            m_byName ? sql_values::truncatedKeepingPairs(m_name, sql_values::kUserNameWidth) : m_sid;
        select->setInt32(0, m_computerId);
        newUserBindText(*select, 1, key);
        newUserBindText(*select, 2, key);
        auto rows = select->executeQuery();
        if (!rows || !rows->next())
            throwSqlWriterError("Failed to retrieve id of inserted process owner");
        const std::int32_t existing = rows->getInt32(0);
        while (rows->next())
        {
        }
        id = existing;
        return;
    }
    std::uint32_t inserted = 0;
    if (!connection.lastInsertId32(inserted) || inserted == 0)
        throwSqlWriterError("Failed to retrieve id of inserted process owner");
    id = static_cast<std::int32_t>(inserted);
}

}  // namespace eventwriter
