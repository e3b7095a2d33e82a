#pragma once

#include <string>

#include "db/LocalSQLException.h"

namespace dbc
{

// A call that was not tried: a fail-fast thread found the database away moments ago (see FailFast). It
// reads as a lost connection to the retry policy and to every caller.
class DatabaseUnavailableException : public LocalSQLException
{
public:
    DatabaseUnavailableException();
    // A call given up for another reason that says nothing of the database as a whole.
    explicit DatabaseUnavailableException(const std::string& message);
};

}  // namespace dbc
