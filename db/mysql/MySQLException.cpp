#include "db/mysql/MySQLException.h"

#include <algorithm>
#include <initializer_list>

namespace dbc::my_sql
{
namespace
{

bool hasCode(std::int32_t code, std::initializer_list<std::int32_t> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

bool MySQLException::isConnectionLost(bool countAccessDenied) const
{
    if (hasCode(getErrorCode(), {2002, 2003, 2006, 2013, 1040, 1053, 2005, 2000, 2012, 2026, 4031}))
        return true;
    return countAccessDenied && isAccessDenied();
}

bool MySQLException::isAccessDenied() const
{
    return hasCode(getErrorCode(), {1862, 1044, 1045});
}

bool MySQLException::isQueryInterrupted() const
{
    return getErrorCode() == 1317;
}

bool MySQLException::isLockTimeout() const
{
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
    return hasCode(getErrorCode(), {1021, 1114, 3675});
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

}  // namespace dbc::my_sql
