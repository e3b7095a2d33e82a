#pragma once

#include <sql.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/mssql/MicrosoftSQLException.h"

namespace dbc::ms_sql
{

// One diagnostic record of an ODBC handle.
struct DiagnosticRecord
{
    std::string sqlState;
    std::int32_t nativeCode = 0;
    std::string message;
};

// The exception for a failed call: messages joined by a line feed, SQLSTATEs joined by ";", and the
// native code of the last record (0 without records).
MicrosoftSQLException makeDiagnosticException(const std::vector<DiagnosticRecord>& records, SQLRETURN returnCode,
                                              std::string statement);

// Every diagnostic record of the handle, read until SQLGetDiagRecA stops answering SQL_SUCCESS.
std::vector<DiagnosticRecord> readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// Throws MicrosoftSQLException for SQL_ERROR and, under the bulk-copy convention (0 is failure),
// for 0 as well. SQL_SUCCESS_WITH_INFO and SQL_NO_DATA pass.
void checkResult(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN returnCode, std::string_view statement,
                 bool bulkCopyConvention = false);

// True when the ";"-joined SQLSTATE text of the exception holds the state.
bool hasSqlState(const SQLException& error, std::string_view state);

// The server no longer knows a prepared statement's plan (a closed cursor state, or error 8179 "Could
// not find prepared statement"): preparing it again repairs the statement.
bool isLostPreparedPlan(const SQLException& error);

}  // namespace dbc::ms_sql
