/*
 * Sorts database errors by their numeric code, so that callers ask a question instead of comparing
 * numbers. Constructing an error with a code has a side effect as well: a code that means a lost
 * connection is counted for the current thread. The predicates only read the stored code and can
 * be called repeatedly.
 */
#include "db/mysql/MySQLException.h"

#include "common/vocabulary/database/MySqlErrorClasses.h"
#include "db/LostConnections.h"

namespace dbc::my_sql
{

MySQLException::MySQLException(const std::string& message, std::string sqlState, std::int32_t errorCode,
                               std::string statement)
    : SQLException(message, std::move(sqlState), errorCode, std::move(statement))
{
    // Access denied is left out of the count, whereas isConnectionLost lets its caller choose.
    if (isConnectionLostError(errorCode, false))
        countLostConnectionOnThisThread();
}

bool MySQLException::isConnectionLost(bool countAccessDenied) const
{
    return isConnectionLostError(getErrorCode(), countAccessDenied);
}

bool MySQLException::isAccessDenied() const
{
    return isAccessDeniedError(getErrorCode());
}

bool MySQLException::isQueryInterrupted() const
{
    return getErrorCode() == 1317;
}

bool MySQLException::isLockTimeout() const
{
    // A deadlock answers true here too, so code that treats the two differently has to test
    // isDeadlock first.
    return getErrorCode() == 1205 || isDeadlock();
}

bool MySQLException::isDeadlock() const
{
    return getErrorCode() == 1213;
}

bool MySQLException::isDataTooLong() const
{
    return getErrorCode() == 1406;
}

bool MySQLException::isOutOfSpace() const
{
    return isOutOfSpaceError(getErrorCode());
}

bool MySQLException::isTableFull() const
{
    return getErrorCode() == 1114;
}

bool MySQLException::isDuplicateKey() const
{
    return getErrorCode() == 1062;
}

bool MySQLException::isQueryTimeout() const
{
    return getErrorCode() == 3024;
}

bool MySQLException::isTablespaceMissing() const
{
    return getErrorCode() == 1812;
}

MySQLException MySQLException::sessionEnded(std::string statement)
{
    // Built with the full constructor, so this error passes the lost-connection check like one
    // raised from a library code.
    MySQLException error("Server has gone away: the database ended the session", "HY000", 2006, std::move(statement));
    error.m_sessionEnded = true;
    return error;
}

}  // namespace dbc::my_sql
