#pragma once

#include <cstdint>
#include <string>

#include "db/SQLException.h"

namespace dbc::my_sql
{

// A MySQL or MariaDB error, classified by its native code.
class MySQLException : public SQLException
{
public:
    // An error that does not come from the server: the message only.
    explicit MySQLException(const std::string& message) : SQLException(message, std::string(), 0, std::string()) {}
    // A lost session counts for the thread (lostConnectionsOnThisThread).
    MySQLException(const std::string& message, std::string sqlState, std::int32_t errorCode, std::string statement);

    bool isConnectionLost(bool countAccessDenied) const override;
    bool isAccessDenied() const override;
    bool isQueryInterrupted() const override;
    bool isLockTimeout() const override;
    bool isDeadlock() const override;
    bool isDataTooLong() const override;
    bool isOutOfSpace() const override;
    bool isTableFull() const override;
    bool isDuplicateKey() const override;
    bool isQueryTimeout() const override;
    bool isTablespaceMissing() const override;
};

}  // namespace dbc::my_sql
