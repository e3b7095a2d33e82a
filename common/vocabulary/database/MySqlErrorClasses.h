#pragma once

namespace dbc::my_sql
{

// Classes of the native error numbers of the MySQL/MariaDB client library (client errors 2000 and
// above, server errors below) that the retry policy of database work acts on.

// Connecting failed or the connection was lost; with alsoAccessDenied set, a refused account or
// database counts too.
bool isConnectionLostError(int errorNumber, bool alsoAccessDenied);

// The server refused the account or the database (1862: the password must be changed first).
bool isAccessDeniedError(int errorNumber);

// The server has no room left for the data.
bool isOutOfSpaceError(int errorNumber);

}  // namespace dbc::my_sql
