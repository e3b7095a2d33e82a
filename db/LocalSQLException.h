#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "db/SQLException.h"

namespace dbc
{

// An error the database layer raises itself, not one a server answered: it is none of the server's error
// kinds, and it counts as a lost connection, to the retry policy and every caller, only when the layer
// says so.
class LocalSQLException : public SQLException
{
public:
    LocalSQLException(const std::string& message, std::string sqlState, std::int32_t errorCode, bool connectionLost)
        : SQLException(message, std::move(sqlState), errorCode, std::string()), m_connectionLost(connectionLost)
    {
    }

    bool isConnectionLost(bool) const override { return m_connectionLost; }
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

private:
    bool m_connectionLost;
};

}  // namespace dbc
