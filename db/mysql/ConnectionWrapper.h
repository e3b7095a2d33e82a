#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/mysql/LibMariaDB.h"
#include "db/mysql/MySQLException.h"

class IReporting;

namespace dbc::my_sql
{

class PreparedStatementWrapper;

// One client-library connection handle. Connections, statements and result sets share it, so a handle
// replaced by a reconnect closes only when the last of them is gone.
class ConnectionWrapper
{
public:
    explicit ConnectionWrapper(LibMariaDBPtr library);
    ~ConnectionWrapper();
    ConnectionWrapper(const ConnectionWrapper&) = delete;
    ConnectionWrapper& operator=(const ConnectionWrapper&) = delete;

    MYSQL* handle() const noexcept { return m_handle; }
    LibMariaDB& library() const noexcept { return *m_library; }

    // The handle's current error as an exception, with the given statement text.
    MySQLException error(const std::string& statement) const;
    [[noreturn]] void raise(const std::string& statement) const { throw error(statement); }
    // Called before a statement is sent. The database ends a session by closing its side of the link (its idle
    // time-out, a KILL, its shutdown), and a statement sent after that never runs; the library would still send
    // it and report the link lost while it waits for the answer, as if the statement might have run. The check
    // sees the closed link without a round trip and raises "gone away" for the statement instead.
    void raiseIfSessionEnded(const std::string& statement);
    // Whether the database closed its side of the link; once seen, it stays so for the handle, also after the
    // library has closed the link in its turn (as it does when closing a prepared statement meets the close).
    bool sessionEnded();

    // The prepared statement that executed last on this handle and may still hold unread results.
    std::weak_ptr<PreparedStatementWrapper> lastPreparedStatement;

private:
    LibMariaDBPtr m_library;
    MYSQL* m_handle = nullptr;
    bool m_sessionEnded = false;
};

using ConnectionWrapperPtr = std::shared_ptr<ConnectionWrapper>;

// Makes the call; when it fails because an earlier prepared statement of the handle still holds
// unread results, closes that statement (it prepares itself again on its next use) and calls once more.
// `caller` is the prepared statement making the call, if any: it is never closed under itself.
bool runWithOutOfSyncRecovery(ConnectionWrapper& connection, const std::function<bool()>& call, IReporting& sink,
                              const PreparedStatementWrapper* caller = nullptr);

}  // namespace dbc::my_sql
