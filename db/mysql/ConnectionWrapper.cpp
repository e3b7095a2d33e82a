/*
 * Owns a client library connection handle, turns its error state into exceptions, and detects a
 * link that the server has closed. It also holds the retry for calls refused because an earlier
 * prepared statement has unread results: the call runs, the error code is checked, the blocking
 * statement is closed, and the call runs once more.
 */
#include "db/mysql/ConnectionWrapper.h"

#include <poll.h>

#include "common/reporting/IReporting.h"
#include "db/mysql/PreparedStatementWrapper.h"

namespace dbc::my_sql
{
namespace
{

constexpr unsigned int kCommandsOutOfSync = 2014;

}  // namespace

ConnectionWrapper::ConnectionWrapper(LibMariaDBPtr library) : m_library(std::move(library))
{
    m_handle = m_library->mysql_init(nullptr);
    if (!m_handle)
        throw MySQLException("mysql_init failed");
}

ConnectionWrapper::~ConnectionWrapper()
{
    m_library->mysql_close(m_handle);
}

MySQLException ConnectionWrapper::error(const std::string& statement) const
{
    const char* message = m_library->mysql_error(m_handle);
    const char* state = m_library->mysql_sqlstate(m_handle);
    return MySQLException(message ? message : "", state ? state : "",
                          static_cast<std::int32_t>(m_library->mysql_errno(m_handle)), statement);
}

bool ConnectionWrapper::sessionEnded()
{
    // A closed link cannot come back on the same handle, so the first positive answer is kept.
    if (m_sessionEnded)
        return true;
    // No socket: the library closed it after an earlier error, and reports "gone away" itself.
    const int socket = static_cast<int>(m_library->mysql_get_socket(m_handle));
    if (socket < 0)
        return false;
    pollfd link{socket, POLLRDHUP, 0};
    // The zero timeout makes poll return at once. POLLHUP and POLLERR are reported without being
    // requested, while POLLRDHUP must be asked for. A poll failure counts as not ended.
    m_sessionEnded = ::poll(&link, 1, 0) > 0 && (link.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    return m_sessionEnded;
}

void ConnectionWrapper::raiseIfSessionEnded(const std::string& statement)
{
    if (sessionEnded())
        throw MySQLException::sessionEnded(statement);
}

bool runWithOutOfSyncRecovery(ConnectionWrapper& connection, const std::function<bool()>& call, IReporting& sink,
                              const PreparedStatementWrapper* caller)
{
    if (call())
        return true;
    LibMariaDB& lib = connection.library();
    bool outOfSync = lib.mysql_errno(connection.handle()) == kCommandsOutOfSync;
    // Prepared statement calls keep their error on the statement handle, so the connection's code
    // alone can miss it.
    if (!outOfSync && caller && caller->handle())
        outOfSync = lib.mysql_stmt_errno(caller->handle()) == kCommandsOutOfSync;
    if (!outOfSync)
        return false;
    std::shared_ptr<PreparedStatementWrapper> last = connection.lastPreparedStatement.lock();
    // Without another live statement to close, a retry would meet the same state, so the first
    // failure stands.
    if (!last || last.get() == caller)
        return false;
    if (sink.passes(Info))
        sink.info("{}. The following prepared statement will be closed before the next attempt: {}",
                  lib.mysql_error(connection.handle()), last->sqlText());
    last->close();
    return call();
}

}  // namespace dbc::my_sql
