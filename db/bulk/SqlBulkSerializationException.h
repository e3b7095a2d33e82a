#pragma once

#include <string>

#include "db/LocalSQLException.h"

namespace dbc
{

// A bulk file could not be made or written. Not a server error: nothing retries it.
class SqlBulkSerializationException : public LocalSQLException
{
public:
    explicit SqlBulkSerializationException(const std::string& message) : LocalSQLException(message, "", 0, false) {}
};

}  // namespace dbc
