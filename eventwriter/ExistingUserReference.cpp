#include "eventwriter/ExistingUserReference.h"

#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "eventwriter/SqlValueRenderer.h"

namespace eventwriter
{

ExistingUserReference::ExistingUserReference(std::int32_t id, std::u16string storedName,
                                             std::u16string storedPrincipalName)
    : UserReference(id), m_storedName(std::move(storedName)), m_storedPrincipalName(std::move(storedPrincipalName))
{
}

void ExistingUserReference::save(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements)
{
    if (id == -1)
        return;
    const bool nameChanged = !m_newName.empty() && m_newName != m_storedName;
    const bool principalNameChanged = !m_newPrincipalName.empty() && m_newPrincipalName != m_storedPrincipalName;
    if (!nameChanged && !principalNameChanged)
        return;
    auto update =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"UPDATE_PO_NAME_AND_UPN">()));
    update->setWString(
        0, sql_values::truncatedKeepingPairs(nameChanged ? m_newName : m_storedName, sql_values::kUserNameWidth));
    update->setWString(
        1, sql_values::truncatedKeepingPairs(principalNameChanged ? m_newPrincipalName : m_storedPrincipalName,
                                             sql_values::kPrincipalNameWidth));
    update->setInt32(2, id);
    update->executeUpdate();
}

}  // namespace eventwriter
