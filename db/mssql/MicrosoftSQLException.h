#pragma once

#include <cstdint>
#include <string>

#include "db/SQLException.h"

namespace dbc::ms_sql
{

// A Microsoft SQL Server error. The SQLSTATE text joins the states of every diagnostic record with ";",
// and the native code is that of the last record.
class MicrosoftSQLException : public SQLException
{
public:
    // A lost session counts for the thread (lostConnectionsOnThisThread).
    MicrosoftSQLException(const std::string& message, std::string sqlStates, std::int32_t nativeCode,
                          std::string statement);

    bool isConnectionLost(bool countAccessDenied) const override;
    bool isAccessDenied() const override;
    bool isQueryInterrupted() const override { return false; }
    bool isLockTimeout() const override { return isDeadlock(); }
    bool isDeadlock() const override;
    bool isDataTooLong() const override;
    bool isOutOfSpace() const override;
    bool isTableFull() const override { return false; }
    bool isDuplicateKey() const override;
    bool isQueryTimeout() const override { return false; }
    bool isTablespaceMissing() const override { return false; }

private:
    bool hasState(const char* state) const;
};

}  // namespace dbc::ms_sql
