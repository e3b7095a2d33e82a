/*
 * Names the database server's process, querying the server for its version only when the kind is
 * MySQL, as the name depends on the version for that kind alone; the overload taking plain values
 * makes the decision.
 */
#include "db/statements/DatabaseProcessName.h"

#include "db/Connection.h"
#include "db/statements/DbmsSettingsCheck.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace dbc
{

std::string databaseProcessName(dbc::EDbmsType dbms, std::string_view versionText)
{
    if (dbms == dbc::EDbmsType_MicrosoftSQL)
        return "sqlservr";
    return isMariaDbVersionText(versionText) ? "mariadbd" : "mysqld";
}

std::string databaseProcessName(dbc::Connection& connection, const ISqlStatementsHandler& statements)
{
    if (statements.getDbmsType() != dbc::EDbmsType_MySQL)
        return databaseProcessName(statements.getDbmsType(), {});
    std::string version;
    auto result =
        connection.createStatement()->executeQuery(statements.getStatement(dbc::sqlStatement<"GET_DBMS_VERSION">()));
    // Without a row the version stays empty and the answer is "mysqld".
    if (result && result->next())
        version = result->getString(0);
    return databaseProcessName(dbc::EDbmsType_MySQL, version);
}

}  // namespace dbc
