#include "db/mysql/ConnectionImpl.h"

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "db/manager/FailFast.h"
#include "db/mysql/LocalInfileHandler.h"
#include "db/mysql/MySQLException.h"
#include "db/mysql/PreparedStatementImpl.h"
#include "db/mysql/StatementImpl.h"

namespace dbc::my_sql
{
namespace
{

constexpr std::int32_t kTooManyPreparedStatements = 1461;
constexpr std::int32_t kUnknownSystemVariable = 1193;
// The machine's trusted roots, for TLS links to a server that no CA of our own vouches for.
constexpr const char* kSystemCaBundle = "/etc/ssl/certs/ca-certificates.crt";

}  // namespace

ConnectionImpl::ConnectionImpl(LibMariaDBPtr library, const ConnectionSettings& settings, IReporting& sink,
                               utils::ITimeSource& time)
    : ConnectionWithPreparedStatementCache(time), m_library(std::move(library)), m_settings(settings), m_sink(sink)
{
}

ConnectionImpl::~ConnectionImpl()
{
    clearStatementCache();
}

void ConnectionImpl::runSessionStatement(const std::string& text)
{
    StatementImpl(m_library, m_wrapper, m_sink).executeUpdate(SqlRequest(dbc::sqlStatement<"MISC">(), text));
}

void ConnectionImpl::connect()
{
    {
        std::lock_guard lock(m_idMutex);
        m_connected = false;
    }
    clearStatementCache();
    m_wrapper = std::make_shared<ConnectionWrapper>(m_library);
    LibMariaDB& lib = *m_library;
    MYSQL* handle = m_wrapper->handle();

    const bool useSocket = !m_settings.unixSocket.empty();
    unsigned int protocol = useSocket ? MYSQL_PROTOCOL_SOCKET : MYSQL_PROTOCOL_TCP;
    lib.mysql_options(handle, MYSQL_OPT_PROTOCOL, &protocol);
    my_bool secureAuth = 1;
    lib.mysql_options(handle, MYSQL_SECURE_AUTH, &secureAuth);
    lib.mysql_options(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // The client library loads authentication plug-ins the server asks for: from its own directory
    // unless an absolute one is configured, never from wherever the process happens to run.
    if (const auto refusal = mySqlPluginPathError(m_settings.pluginPath))
        throw MySQLException(*refusal);
    if (!m_settings.pluginPath.empty())
        lib.mysql_options(handle, MYSQL_PLUGIN_DIR, m_settings.pluginPath.c_str());
    if (m_settings.useSsl)
    {
        my_bool enforce = 1;
        lib.mysql_options(handle, MYSQL_OPT_SSL_ENFORCE, &enforce);
        // The server must prove who it is: its chain ends at the configured CA, or at the machine's
        // roots when none is configured, and its certificate names the host we dialled.
        if (m_settings.sslCa.empty() && m_settings.sslCaPath.empty())
            lib.mysql_options(handle, MYSQL_OPT_SSL_CA, kSystemCaBundle);
        if (!m_settings.sslCa.empty())
            lib.mysql_options(handle, MYSQL_OPT_SSL_CA, m_settings.sslCa.c_str());
        if (!m_settings.sslCaPath.empty())
            lib.mysql_options(handle, MYSQL_OPT_SSL_CAPATH, m_settings.sslCaPath.c_str());
        my_bool verify = 1;
        lib.mysql_options(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    }
    // A thread that answers a waiting agent gives up on a silent server quickly; others wait as configured.
    unsigned int ioTimeout = FailFast::onThisThread() ? FailFast::timeoutSeconds() : m_settings.readTimeoutSeconds;
    if (ioTimeout > 0)
    {
        lib.mysql_options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &ioTimeout);
        lib.mysql_options(handle, MYSQL_OPT_READ_TIMEOUT, &ioTimeout);
        lib.mysql_options(handle, MYSQL_OPT_WRITE_TIMEOUT, &ioTimeout);
    }
    // Bulk loads send files from this process's private bulk directories, and from nowhere else.
    unsigned int localInfile = 1;
    lib.mysql_options(handle, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    installLocalInfileHandler(lib, handle);

    const char* host = m_settings.host.empty() ? nullptr : m_settings.host.c_str();
    const char* password = m_settings.password.empty() ? nullptr : m_settings.password.c_str();
    const char* socket = useSocket ? m_settings.unixSocket.c_str() : nullptr;
    if (!lib.mysql_real_connect(handle, host, m_settings.user.c_str(), password, nullptr, m_settings.port, socket,
                                CLIENT_MULTI_STATEMENTS))
        m_wrapper->raise(std::string());
    {
        std::lock_guard lock(m_idMutex);
        m_serverConnectionId = static_cast<std::uint32_t>(lib.mysql_thread_id(handle));
        m_connected = true;
    }
    lib.mysql_autocommit(handle, 1);
    runSessionStatement("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
    runSessionStatement("SET SESSION sql_mode=(SELECT REPLACE(@@session.sql_mode,'ONLY_FULL_GROUP_BY',''))");
    if (m_settings.groupConcatMaxLen != 0)
        runSessionStatement(fmt::format("SET SESSION group_concat_max_len={}", m_settings.groupConcatMaxLen));
    // Behind a balancer in front of a Galera cluster, a read may reach another node than the write before it:
    // causal reads make each one see everything this server committed anywhere in the cluster. A MariaDB
    // server outside a cluster ignores the setting; a server without it (MySQL) answers "unknown variable".
    try
    {
        runSessionStatement("SET SESSION wsrep_sync_wait = @@global.wsrep_sync_wait | 1");
    }
    catch (const MySQLException& e)
    {
        if (e.getErrorCode() != kUnknownSystemVariable)
            throw;
    }
    if (!m_settings.database.empty())
        runSessionStatement("USE " + quoteIdentifier(m_settings.database));
}

void ConnectionImpl::setSchema(const std::string& database)
{
    m_settings.database = database;
    runSessionStatement("USE " + quoteIdentifier(database));
}

PreparedStatementPtr ConnectionImpl::prepareStatement(const SqlRequest& request)
{
    try
    {
        return makePreparedStatement<PreparedStatementImpl>(m_library, m_wrapper, request, m_sink);
    }
    catch (const MySQLException& e)
    {
        if (e.getErrorCode() != kTooManyPreparedStatements)
            throw;
    }
    // The server's limit on prepared statements is reached: raise it once for this prepare. Raising
    // it again and again would let one leak grow a global server limit without bound.
    StatementImpl(m_library, m_wrapper, m_sink)
        .execute(SqlRequest(
            dbc::sqlStatement<"MISC">(),
            fmt::format("SET GLOBAL max_prepared_stmt_count = (SELECT @@max_prepared_stmt_count + {})", 1000)));
    return makePreparedStatement<PreparedStatementImpl>(m_library, m_wrapper, request, m_sink);
}

StatementPtr ConnectionImpl::createStatement()
{
    return std::make_unique<StatementImpl>(m_library, m_wrapper, m_sink);
}

std::string ConnectionImpl::quoteString(const std::string& text, char quote)
{
    std::string escaped(text.size() * 2 + 1, '\0');
    const unsigned long length = m_library->mysql_real_escape_string(m_wrapper->handle(), escaped.data(), text.data(),
                                                                     static_cast<unsigned long>(text.size()));
    if (length == static_cast<unsigned long>(-1))
        m_wrapper->raise(std::string());
    escaped.resize(length);
    std::string result;
    result.reserve(length + 2);
    result.push_back(quote);
    result += escaped;
    result.push_back(quote);
    return result;
}

bool ConnectionImpl::hasOpenLiteralText(std::string_view text)
{
    bool escaped = false;
    bool open = false;
    for (char c : text)
    {
        if (c == '\\')
        {
            escaped = !escaped;
            continue;
        }
        if (c == '\'' && !escaped)
            open = !open;
        escaped = false;
    }
    return open;
}

bool ConnectionImpl::hasOpenLiteral(std::string_view text)
{
    return hasOpenLiteralText(text);
}

std::string ConnectionImpl::quoteIdentifierText(const std::string& name)
{
    std::string result = "`";
    for (char c : name)
    {
        if (c == '`')
            result.push_back('`');
        result.push_back(c);
    }
    result.push_back('`');
    return result;
}

std::string ConnectionImpl::quoteIdentifier(const std::string& name)
{
    return quoteIdentifierText(name);
}

std::string ConnectionImpl::getCaseSensitiveCollation()
{
    return "utf8mb4_bin";
}

std::int32_t ConnectionImpl::bulkCopy(std::string_view, std::string_view, std::string_view)
{
    return 0;
}

bool ConnectionImpl::lastInsertId64(std::uint64_t& value)
{
    value = m_library->mysql_insert_id(m_wrapper->handle());
    return true;
}

bool ConnectionImpl::lastInsertId32(std::uint32_t& value)
{
    value = static_cast<std::uint32_t>(m_library->mysql_insert_id(m_wrapper->handle()));
    return true;
}

Connection* ConnectionImpl::underlyingConnection()
{
    return this;
}

std::pair<bool, std::uint32_t> ConnectionImpl::connectionId()
{
    std::lock_guard lock(m_idMutex);
    return {m_connected, m_serverConnectionId};
}

}  // namespace dbc::my_sql
