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

    // The prepared statement that executed last on this handle and may still hold unread results.
    std::weak_ptr<PreparedStatementWrapper> lastPreparedStatement;

private:
    LibMariaDBPtr m_library;
    MYSQL* m_handle = nullptr;
};

using ConnectionWrapperPtr = std::shared_ptr<ConnectionWrapper>;

// Makes the call; when it fails because an earlier prepared statement of the handle still holds
// unread results, closes that statement (it prepares itself again on its next use) and calls once more.
// `caller` is the prepared statement making the call, if any: it is never closed under itself.
bool runWithOutOfSyncRecovery(ConnectionWrapper& connection, const std::function<bool()>& call, IReporting& sink,
                              const PreparedStatementWrapper* caller = nullptr);

}  // namespace dbc::my_sql
