#include "db/manager/DatabaseUnavailableException.h"

namespace dbc
{

DatabaseUnavailableException::DatabaseUnavailableException()
    : SQLException("The database was found unreachable moments ago; not tried", "HY000", 2003, "")
{
}

DatabaseUnavailableException::DatabaseUnavailableException(const std::string& message)
    : SQLException(message, "HY000", 2003, "")
{
}

}  // namespace dbc
