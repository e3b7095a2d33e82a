#include "db/mssql/MicrosoftSQLException.h"

#include <algorithm>
#include <initializer_list>

#include "db/LostConnections.h"

namespace dbc::ms_sql
{

MicrosoftSQLException::MicrosoftSQLException(const std::string& message, std::string sqlStates, std::int32_t nativeCode,
                                             std::string statement)
    : SQLException(message, std::move(sqlStates), nativeCode, std::move(statement))
{
    if (isConnectionLost(false))
        countLostConnectionOnThisThread();
}

bool MicrosoftSQLException::hasState(const char* state) const
{
    return getSqlState().find(state) != std::string::npos;
}

bool MicrosoftSQLException::isConnectionLost(bool countAccessDenied) const
{
    for (const char* state : {"08004", "08S01", "08001", "IMC06", "08003"})
        if (hasState(state))
            return true;
    return countAccessDenied && isAccessDenied();
}

bool MicrosoftSQLException::isAccessDenied() const
{
    return hasState("28000");
}

bool MicrosoftSQLException::isDeadlock() const
{
    return hasState("40001");
}

bool MicrosoftSQLException::isDataTooLong() const
{
    return hasState("22001");
}

bool MicrosoftSQLException::isOutOfSpace() const
{
    const std::initializer_list<std::int32_t> codes = {1101, 1104, 1105, 1121, 1814, 3619, 17258};
    return std::find(codes.begin(), codes.end(), getErrorCode()) != codes.end();
}

bool MicrosoftSQLException::isDuplicateKey() const
{
    return getErrorCode() == 3621 && (hasState("23000") || hasState("42000"));
}

}  // namespace dbc::ms_sql
