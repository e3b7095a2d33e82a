#pragma once

#include <string>
#include <string_view>

#include "db/EDbmsType.h"

namespace dbc
{

class ISqlStatementsHandler;

}  // namespace dbc

namespace dbc
{
class Connection;
}

namespace dbc
{

// The name of the database server's process: "sqlservr" for Microsoft SQL Server, "mariadbd" when the
// MySQL kind is served by MariaDB (its version text says so), "mysqld" otherwise.
std::string databaseProcessName(dbc::EDbmsType dbms, std::string_view versionText);
// The same, asking the connected server for its version (GET_DBMS_VERSION) on MySQL.
std::string databaseProcessName(dbc::Connection& connection, const ISqlStatementsHandler& statements);

}  // namespace dbc
