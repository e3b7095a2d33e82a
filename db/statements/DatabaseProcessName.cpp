#include "db/statements/DatabaseProcessName.h"

#include "db/Connection.h"
#include "db/statements/DbmsSettingsCheck.h"
#include "db/statements/ISqlStatementsHandler.h"

std::string databaseProcessName(EDbmsType dbms, std::string_view versionText)
{
    if (dbms == EDbmsType_MicrosoftSQL)
        return "sqlservr";
    return isMariaDbVersionText(versionText) ? "mariadbd" : "mysqld";
}

std::string databaseProcessName(dbc::Connection& connection, const ISqlStatementsHandler& statements)
{
    if (statements.getDbmsType() != EDbmsType_MySQL)
        return databaseProcessName(statements.getDbmsType(), {});
    std::string version;
    auto result = connection.createStatement()->executeQuery(statements.getStatement(ESqlStatement::GET_DBMS_VERSION));
    if (result && result->next())
        version = result->getString(0);
    return databaseProcessName(EDbmsType_MySQL, version);
}
