#include "db/mssql/ConnectionImpl.h"

#include <fmt/format.h>

#include <sqlext.h>

#include "db/mssql/BulkColumnPositions.h"
#include "db/mssql/OdbcConnectionString.h"
#include "db/mssql/OdbcDiagnostics.h"
#include "db/mssql/PreparedStatementImpl.h"
#include "db/mssql/StatementImpl.h"

namespace dbc::ms_sql
{
namespace
{

constexpr int kBulkCopyIn = 1;
constexpr int kVariableLength = -10;  // SQL_VARLEN_DATA of the bulk-copy interface

SqlRequest misc(std::string text)
{
    return SqlRequest(dbc::sqlStatement<"MISC">(), std::move(text));
}

}  // namespace

ConnectionImpl::ConnectionImpl(EnvironmentPtr environment, OdbcDriverLibraryWrapperPtr library,
                               const ConnectionSettings& settings, utils::ITimeSource& time)
    : ConnectionWithPreparedStatementCache(time),
      m_environment(std::move(environment)),
      m_library(std::move(library)),
      m_settings(settings)
{
    openSession();
}

ConnectionImpl::~ConnectionImpl()
{
    clearStatementCache();
}

void ConnectionImpl::openSession()
{
    m_session = std::make_shared<ConnectionWrapper>(m_environment);
    std::string text = buildConnectionString(m_settings);
    checkResult(SQL_HANDLE_DBC, m_session->handle(),
                SQLDriverConnectA(m_session->handle(), nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                  static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
                {});
    m_session->markConnected();
    if (!m_settings.database.empty())
        runUpdate(useDatabaseStatement(m_settings.database));
}

void ConnectionImpl::runUpdate(const std::string& text)
{
    StatementImpl(m_session).executeUpdate(misc(text));
}

void ConnectionImpl::connect()
{
    clearStatementCache();
    m_session.reset();
    openSession();
}

void ConnectionImpl::setSchema(const std::string& database)
{
    m_settings.database = database;
    runUpdate(useDatabaseStatement(database));
}

PreparedStatementPtr ConnectionImpl::prepareStatement(const SqlRequest& request)
{
    return makePreparedStatement<PreparedStatementImpl>(m_session, request);
}

StatementPtr ConnectionImpl::createStatement()
{
    return std::make_unique<StatementImpl>(m_session);
}

std::string ConnectionImpl::quoteStringText(const std::string& text, char quote)
{
    std::string quoted;
    quoted.reserve(2 * text.size() + 3);
    if (quote == '\'')
        quoted += 'N';
    quoted += quote;
    for (const char c : text)
    {
        if (c == quote)
            quoted += quote;
        if (c == '\0')
            quoted += "' + char(0) + '";
        else
            quoted += c;
    }
    quoted += quote;
    return quoted;
}

bool ConnectionImpl::hasOpenLiteralText(std::string_view text)
{
    bool open = false;
    for (const char c : text)
        if (c == '\'')
            open = !open;
    return open;
}

std::string ConnectionImpl::quoteString(const std::string& text, char quote)
{
    return quoteStringText(text, quote);
}

bool ConnectionImpl::hasOpenLiteral(std::string_view text)
{
    return hasOpenLiteralText(text);
}

std::string ConnectionImpl::quoteIdentifier(const std::string& name)
{
    return quoteStringText(name, '"');
}

std::string ConnectionImpl::getCaseSensitiveCollation()
{
    std::string collation;
    {
        auto rs =
            createStatement()->executeQuery(misc("SELECT collation_name FROM sys.databases WHERE name = DB_NAME()"));
        if (!rs->next())
            throw MicrosoftSQLException("Cannot get case sensitive collation", {}, 0, {});
        collation = rs->getString(0);
    }
    const auto ci = collation.find("_CI_");
    if (collation.size() >= 4 && ci != std::string::npos)
    {
        std::string sensitive = collation;
        sensitive.replace(ci, 4, "_CS_");
        // The name comes from the server, but it is bound all the same.
        auto statement = prepareStatement(misc("SELECT name FROM sys.fn_helpcollations() WHERE name = ?"));
        statement->setString(0, sensitive);
        auto rs = statement->executeQuery();
        if (rs && rs->next())
            return sensitive;
    }
    return collation;
}

std::int32_t ConnectionImpl::bulkCopy(std::string_view table, std::string_view dataFile, std::string_view columns)
{
    const SQLHDBC h = m_session->handle();
    const std::string tableText(table);
    const std::string fileText(dataFile);
    checkResult(SQL_HANDLE_DBC, h, m_library->bcpInit()(h, tableText.c_str(), fileText.c_str(), nullptr, kBulkCopyIn),
                {}, true);
    if (!columns.empty())
    {
        const auto lookup = [this](const std::string& prefix, const std::string& objectName,
                                   const std::string& column) -> std::int32_t {
            auto statement = prepareStatement(misc(fmt::format(
                "SELECT id FROM (SELECT ROW_NUMBER() OVER (ORDER BY column_id ASC) AS id, name FROM {}sys.columns "
                "WHERE Object_ID = Object_ID(?)) t WHERE name = ?",
                prefix)));
            statement->setString(0, objectName);
            statement->setString(1, column);
            auto rs = statement->executeQuery();
            return rs && rs->next() ? rs->getInt32(0) : -1;
        };
        const std::vector<std::int32_t> positions = BulkColumnPositions::instance().positions(table, columns, lookup);
        checkResult(SQL_HANDLE_DBC, h, m_library->bcpColumns()(h, static_cast<int>(positions.size())), {}, true);
        for (std::size_t i = 0; i < positions.size(); ++i)
            checkResult(SQL_HANDLE_DBC, h,
                        m_library->bcpColfmt()(h, static_cast<int>(i + 1), 0, kVariableLength, kVariableLength, nullptr,
                                               0, positions[i]),
                        {}, true);
    }
    int rows = 0;
    checkResult(SQL_HANDLE_DBC, h, m_library->bcpExec()(h, &rows), {}, true);
    return rows;
}

bool ConnectionImpl::lastInsertId64(std::uint64_t& value)
{
    // SCOPE_IDENTITY keeps to this scope: @@IDENTITY would report ids made by triggers.
    auto rs = createStatement()->executeQuery(misc("SELECT CAST(SCOPE_IDENTITY() AS BIGINT)"));
    if (!rs->next())
        return false;
    value = rs->getUInt64(0);
    return true;
}

bool ConnectionImpl::lastInsertId32(std::uint32_t& value)
{
    std::uint64_t id = 0;
    if (!lastInsertId64(id))
        return false;
    value = static_cast<std::uint32_t>(id);
    return true;
}

}  // namespace dbc::ms_sql
