/*
 * Gives both constructors the same error state and code, so callers handle a refused call like a
 * lost connection.
 */
#include "db/manager/DatabaseUnavailableException.h"

namespace dbc
{

DatabaseUnavailableException::DatabaseUnavailableException()
    : LocalSQLException("The database was found unreachable moments ago; not tried", "HY000", 2003, true)
{
}

DatabaseUnavailableException::DatabaseUnavailableException(const std::string& message)
    : LocalSQLException(message, "HY000", 2003, true)
{
}

}  // namespace dbc
