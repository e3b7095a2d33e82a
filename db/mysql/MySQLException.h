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
    // The statement was not sent: the database had closed its side of the link (see
    // ConnectionWrapper::raiseIfSessionEnded). It carries the library's "Server has gone away" (2006), but only
    // this one is a session ended: the library gives that code also for a link it closed itself after an earlier
    // failure, a time-out included.
    static MySQLException sessionEnded(std::string statement);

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
    bool isSessionEnded() const override { return m_sessionEnded; }

private:
    bool m_sessionEnded = false;
};

}  // namespace dbc::my_sql
