#include "db/mssql/OdbcDiagnostics.h"

#include <fmt/format.h>

#include <sqlext.h>

namespace dbc::ms_sql
{

MicrosoftSQLException makeDiagnosticException(const std::vector<DiagnosticRecord>& records, SQLRETURN returnCode,
                                              std::string statement)
{
    std::string message;
    std::string states;
    std::int32_t nativeCode = 0;
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        if (i != 0)
        {
            message += '\n';
            states += ';';
        }
        message += records[i].message;
        states += records[i].sqlState;
        nativeCode = records[i].nativeCode;
    }
    // A driver that fails without a record still deserves a readable error.
    if (records.empty())
        message = fmt::format("ODBC call failed with return code {}", returnCode);
    return MicrosoftSQLException(message, std::move(states), nativeCode, std::move(statement));
}

std::vector<DiagnosticRecord> readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::vector<DiagnosticRecord> records;
    if (handle == SQL_NULL_HANDLE)
        return records;
    for (SQLSMALLINT number = 1;; ++number)
    {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[1024] = {};
        SQLSMALLINT length = 0;
        if (SQLGetDiagRecA(handleType, handle, number, state, &native, text, sizeof(text), &length) != SQL_SUCCESS)
            break;
        records.push_back({reinterpret_cast<const char*>(state), static_cast<std::int32_t>(native),
                           reinterpret_cast<const char*>(text)});
    }
    return records;
}

void checkResult(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN returnCode, std::string_view statement,
                 bool bulkCopyConvention)
{
    if (returnCode != SQL_ERROR && !(bulkCopyConvention && returnCode == 0))
        return;
    throw makeDiagnosticException(readDiagnostics(handleType, handle), returnCode, std::string(statement));
}

bool hasSqlState(const SQLException& error, std::string_view state)
{
    std::string_view states = error.getSqlState();
    while (!states.empty())
    {
        const auto end = states.find(';');
        if (states.substr(0, end) == state)
            return true;
        if (end == std::string_view::npos)
            break;
        states.remove_prefix(end + 1);
    }
    return false;
}

bool isLostPreparedPlan(const SQLException& error)
{
    constexpr std::int32_t kPreparedStatementNotFound = 8179;
    return hasSqlState(error, "24000") ||
           (hasSqlState(error, "42000") && error.getErrorCode() == kPreparedStatementNotFound);
}

}  // namespace dbc::ms_sql
