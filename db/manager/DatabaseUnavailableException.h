#pragma once

#include <string>

#include "db/SQLException.h"

namespace dbc
{

// A call that was not tried: a fail-fast thread found the database away moments ago (see FailFast). It
// reads as a lost connection to the retry policy and to every caller.
class DatabaseUnavailableException : public SQLException
{
public:
    DatabaseUnavailableException();
    // A call given up for another reason that says nothing of the database as a whole.
    explicit DatabaseUnavailableException(const std::string& message);

    bool isConnectionLost(bool) const override { return true; }
    bool isAccessDenied() const override { return false; }
    bool isQueryInterrupted() const override { return false; }
    bool isLockTimeout() const override { return false; }
    bool isDeadlock() const override { return false; }
    bool isDataTooLong() const override { return false; }
    bool isOutOfSpace() const override { return false; }
    bool isTableFull() const override { return false; }
    bool isDuplicateKey() const override { return false; }
    bool isQueryTimeout() const override { return false; }
    bool isTablespaceMissing() const override { return false; }
};

}  // namespace dbc
