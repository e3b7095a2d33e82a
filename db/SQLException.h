#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dbc
{

// The one error type of database work. Each back end classifies its own errors; callers ask the
// predicates (retry policy, notifications, grid queries) and never look at codes themselves.
class SQLException : public std::runtime_error
{
public:
    SQLException(const std::string& message, std::string sqlState, std::int32_t errorCode, std::string statement)
        : std::runtime_error(message),
          m_message(message),
          m_sqlState(std::move(sqlState)),
          m_errorCode(errorCode),
          m_statement(std::move(statement))
    {
    }
    ~SQLException() override = default;

    // The session is gone or could not be opened; with the flag, a refused login counts too.
    virtual bool isConnectionLost(bool countAccessDenied) const = 0;
    virtual bool isAccessDenied() const = 0;
    virtual bool isQueryInterrupted() const = 0;
    // A lock wait timed out or a deadlock was chosen.
    virtual bool isLockTimeout() const = 0;
    virtual bool isDeadlock() const = 0;
    virtual bool isDataTooLong() const = 0;
    virtual bool isOutOfSpace() const = 0;
    virtual bool isTableFull() const = 0;
    virtual bool isDuplicateKey() const = 0;
    virtual bool isQueryTimeout() const = 0;
    virtual bool isTablespaceMissing() const = 0;
    // The database had ended the session before the statement was sent (its idle time-out, a KILL): nothing of
    // the statement ran, and it may go to a new session at once. A lost connection too. Not a link that the client
    // closed after a time-out: that database may not answer at all.
    virtual bool isSessionEnded() const { return false; }

    const std::string& getSqlState() const noexcept { return m_sqlState; }
    std::int32_t getErrorCode() const noexcept { return m_errorCode; }
    const std::string& getStatement() const noexcept { return m_statement; }
    const std::string& getMessage() const noexcept { return m_message; }

    bool isRecoverable() const { return isConnectionLost(false) || isLockTimeout(); }

    // "Sql error {code}. {state} {message}" and, when asked and known, ". Failing statement: '{text}'".
    std::string describe(bool withStatement) const;

private:
    std::string m_message;
    std::string m_sqlState;
    std::int32_t m_errorCode;
    std::string m_statement;
};

}  // namespace dbc
