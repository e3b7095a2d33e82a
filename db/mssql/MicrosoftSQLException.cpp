#include "db/mssql/MicrosoftSQLException.h"

#include <algorithm>
#include <initializer_list>

namespace dbc::ms_sql
{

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
