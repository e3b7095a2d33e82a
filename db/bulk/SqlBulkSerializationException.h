#pragma once

#include <string>

#include "db/SQLException.h"

namespace dbc
{

// A bulk file could not be made or written. Not a server error: nothing retries it.
class SqlBulkSerializationException : public dbc::SQLException
{
public:
    explicit SqlBulkSerializationException(const std::string& message) : dbc::SQLException(message, "", 0, "") {}

    bool isConnectionLost(bool) const override { return false; }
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
